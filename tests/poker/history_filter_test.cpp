// The history catalog: entries of real hand files (and of files that could not be read or whose
// fields were tampered with), the filter rules, the sort orders with hands lacking a result last,
// calendar dates against the standard library's calendar, local dates across daylight-saving
// changes, and the bounded scan of a real directory.
#include "poker/history_filter.h"
#include "poker/local_time.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "poker/hand_file.h"
#include "poker/history.h"
#include "poker/local_bot.h"
#include "table_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using HistoryFilter::Entry;
using HistoryFilter::Filters;
namespace fs = std::filesystem;

json as_file(const Table& table, const std::string& saved_at) {
  HandFile::RecordExtras extras;
  for (const Seat& seat : table.seats) extras.seat_names.push_back(seat.name);
  extras.online_seats.assign(static_cast<std::size_t>(table.seat_count() - 1), false);
  extras.table_size = table.seat_count();
  extras.saved_at = saved_at;
  return HandFile::hand_file_record(table.completed_record(), extras);
}

// Heads-up, seat 0 on the button: raises to 30 and takes the blinds when seat 1 folds.
json raise_and_win(const std::string& saved_at = "2024-05-06 10:11:12") {
  Table table({1000, 1000}, 5, 10, 3);
  EXPECT_EQ(table.start_hand(0), "");
  EXPECT_EQ(table.act(0, "raise", 30), "");
  EXPECT_EQ(table.act(1, "fold"), "");
  return as_file(table, saved_at);
}

// Heads-up: seat 0 moves all-in and is called; its AA beats KK on a dry board, it wins 2000.
// (Cards are dealt from the seat after the button, so seat 1's pair comes first.)
json all_in_showdown() {
  Table table({1000, 1000}, 5, 10, 5);
  const std::vector<int> deck =
      test::stacked_deck({{test::card("Ks"), test::card("Kd")}, {test::card("As"), test::card("Ad")}},
                         {test::card("2c"), test::card("7h"), test::card("9d"), test::card("Jc"), test::card("3s")});
  EXPECT_EQ(table.start_hand(0, deck), "");
  EXPECT_EQ(table.act(0, "raise", 1000), "");
  EXPECT_EQ(table.act(1, "call"), "");
  return as_file(table, "2024-05-07 20:00:00");
}

Entry summary_of(const json& record, const std::string& name = "1700000000-1-0001.json") {
  return HistoryFilter::summary({{"record", record}}, name);
}

// ---- Catalog entries ----------------------------------------------------------------------------

TEST(HistoryFilter, SummariesOfRealHandsCarrySeatZerosResultActionsAndDate) {
  const json won = raise_and_win();
  const Entry a = summary_of(won);
  EXPECT_EQ(a.file, "1700000000-1-0001.json");
  EXPECT_EQ(a.id, History::hand_id(won));
  EXPECT_EQ(a.players, 2);
  EXPECT_TRUE(a.valid_result);
  EXPECT_EQ(a.net, 10);  // the big blind won, the raise came back
  EXPECT_EQ(a.pot, 20);  // the uncalled 20 went back
  EXPECT_EQ(a.big_blind, 10);
  EXPECT_FALSE(a.showdown);
  EXPECT_TRUE(a.raised);
  EXPECT_FALSE(a.all_in);
  EXPECT_EQ(a.day, "2024-05-06");
  EXPECT_EQ(a.search, "1700000000-1-0001.JSON " + a.id + " 2024-05-06 10:11:12 2024-05-06");

  const Entry b = summary_of(all_in_showdown());
  EXPECT_TRUE(b.valid_result);
  EXPECT_TRUE(b.showdown);
  EXPECT_TRUE(b.all_in);
  EXPECT_TRUE(b.raised);
  EXPECT_EQ(b.net, 1000);
  EXPECT_EQ(b.pot, 2000);
}

TEST(HistoryFilter, AFileThatCouldNotBeReadHasOnlyItsName) {
  const Entry e = HistoryFilter::summary({{"error", "记录格式损坏"}}, "broken-1.json");
  EXPECT_EQ(e.file, "broken-1.json");
  EXPECT_EQ(e.id, "");
  EXPECT_EQ(e.players, 0);
  EXPECT_FALSE(e.valid_result);
  EXPECT_EQ(e.big_blind, 1);
  EXPECT_EQ(e.day, "");
  EXPECT_EQ(e.search, "BROKEN-1.JSON   ");
}

// One field of a real record changed at a time, and what the entry then knows.
struct Tamper {
  const char* name;
  void (*change)(json&);
  bool id;
  int players;
  bool valid_result;
  std::int64_t net;
  bool showdown;
};

std::ostream& operator<<(std::ostream& out, const Tamper& t) { return out << t.name; }

class TamperedRecord : public testing::TestWithParam<Tamper> {};

TEST_P(TamperedRecord, KeepsOnlyWhatStillPassesItsCheck) {
  json record = all_in_showdown();
  GetParam().change(record);
  const Entry e = summary_of(record);
  EXPECT_EQ(!e.id.empty(), GetParam().id);
  EXPECT_EQ(e.players, GetParam().players);
  EXPECT_EQ(e.valid_result, GetParam().valid_result);
  EXPECT_EQ(e.net, GetParam().net);
  EXPECT_EQ(e.showdown, GetParam().showdown);
}

INSTANTIATE_TEST_SUITE_P(
    HistoryFilter, TamperedRecord,
    testing::Values(
        Tamper{"Untouched", [](json&) {}, true, 2, true, 1000, true},
        Tamper{"DeckOf51", [](json& r) { r["deck"].erase(r["deck"].begin()); }, false, 2, true, 1000, true},
        Tamper{"HandZero", [](json& r) { r["hand"] = 0; }, false, 2, true, 1000, true},
        Tamper{"ButtonNine", [](json& r) { r["button"] = 9; }, false, 2, true, 1000, true},
        Tamper{"HalfABlind", [](json& r) { r["big_blind"] = 10.5; }, false, 2, false, 0, false},
        Tamper{"TenStacks", [](json& r) { r["starting_stacks"] = json(std::vector<int>(10, 100)); }, false, 0, true,
               1000, true},
        Tamper{"NoPayoutForSeatZero", [](json& r) { r["result"]["payouts"].erase("0"); }, true, 2, true, -1000, true},
        Tamper{"PayoutAsText", [](json& r) { r["result"]["payouts"]["0"] = "2000"; }, true, 2, false, 0, false},
        Tamper{"NoContributions", [](json& r) { r["result"]["contributions"] = json::array(); }, true, 2, false, 0,
               false},
        Tamper{"NegativePot", [](json& r) { r["result"]["pot"] = -1; }, true, 2, false, 0, false},
        Tamper{"ShowdownAsText", [](json& r) { r["result"]["showdown"] = "true"; }, true, 2, true, 1000, false},
        Tamper{"ResultNotAMap", [](json& r) { r["result"] = json::array(); }, true, 2, false, 0, false}),
    [](const testing::TestParamInfo<Tamper>& info) { return std::string(info.param.name); });

TEST(HistoryFilter, SeatZerosActionsComeOnlyFromItsOwnWellFormedEvents) {
  json record = all_in_showdown();
  for (json& event : record["events"]) {
    if (event["kind"] == "action" && event["seat"] == 0) event["seat"] = 1;
  }
  record["events"].push_back("not an event");
  const Entry e = summary_of(record);
  EXPECT_FALSE(e.all_in);
  EXPECT_FALSE(e.raised);
}

TEST(HistoryFilter, TheDayComesFromTheSavedTimeElseFromTheFileNamesUnixTime) {
  struct Case {
    const char* saved_at;  // nullptr: the key removed
    const char* file;
    std::string day;
  };
  const std::string from_name = LocalTime::date(1700000000);
  ASSERT_FALSE(from_name.empty());
  const std::vector<Case> cases = {
      {"2024-05-06 10:11:12", "1700000000-1-0001.json", "2024-05-06"},
      {nullptr, "1700000000-1-0001.json", from_name},
      {"saved at noon", "1700000000-1-0001.json", from_name},
      {nullptr, "hand.json", ""},
      {nullptr, "selfplay-7-0001.json", ""},
      {nullptr, "0-1-0001.json", ""},
      {nullptr, "4102444800-1-0001.json", ""},
      {nullptr, "12345678901-1-0001.json", ""},
  };
  for (const Case& c : cases) {
    json record = raise_and_win();
    if (c.saved_at) record["saved_at"] = c.saved_at;
    else record.erase("saved_at");
    EXPECT_EQ(summary_of(record, c.file).day, c.day) << c.file << " " << (c.saved_at ? c.saved_at : "-");
  }
  EXPECT_EQ(HistoryFilter::file_time("4102444799-x.json"), 4102444799);
}

// ---- Filters ------------------------------------------------------------------------------------

Entry entry(const std::string& file, std::int64_t net, bool valid, std::int64_t pot = 100, std::int64_t bb = 10) {
  Entry e;
  e.file = file;
  e.net = net;
  e.pot = pot;
  e.big_blind = bb;
  e.valid_result = valid;
  e.search = file;
  for (char& c : e.search) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

TEST(HistoryFilter, EachFilterValueKeepsWhatItNames) {
  Entry win = entry("a", 15, true);
  win.players = 6;
  win.showdown = true;
  win.raised = true;
  Entry loss = entry("b", -20, true);
  loss.players = 2;
  loss.all_in = true;
  Entry even = entry("c", 0, true);
  even.players = 6;
  const Entry unknown = entry("d", 0, false);
  struct Case {
    const char* name;
    Filters filters;
    std::vector<bool> kept;  // win, loss, even, unknown
  };
  const auto with = [](auto set) {
    Filters f;
    set(f);
    return f;
  };
  const std::vector<Case> cases = {
      {"nothing", Filters{}, {true, true, true, true}},
      {"six seats", with([](Filters& f) { f.players = 6; }), {true, false, true, false}},
      {"net win", with([](Filters& f) { f.result = 1; }), {true, false, false, false}},
      {"net loss", with([](Filters& f) { f.result = 2; }), {false, true, false, false}},
      {"break even needs a result", with([](Filters& f) { f.result = 3; }), {false, false, true, false}},
      {"showdown", with([](Filters& f) { f.ending = 1; }), {true, false, false, false}},
      {"no showdown needs a result", with([](Filters& f) { f.ending = 2; }), {false, true, true, false}},
      {"all-in", with([](Filters& f) { f.action = 1; }), {false, true, false, false}},
      {"raised", with([](Filters& f) { f.action = 2; }), {true, false, false, false}},
      {"spaces only", with([](Filters& f) { f.query = "   \t "; }), {true, true, true, true}},
  };
  const std::vector<const Entry*> items = {&win, &loss, &even, &unknown};
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(HistoryFilter::matches(*items[i], c.filters, "2024-05-06"), c.kept[i]) << c.name << " #" << i;
    }
  }
}

TEST(HistoryFilter, AQueryFindsAnyPartOfTheIdDateOrFileNameWithoutRegardToCase) {
  std::vector<Entry> items;
  for (const char* name : {"1700000000-1-0001.json", "1700000000-1-0002.json", "1700000000-1-0003.json"}) {
    items.push_back(summary_of(raise_and_win(), name));
  }
  items[0].search = "X-AB12-Y";  // as if the id held AB12
  items[1].search = "1700000000-1-0002.JSON QM-00 2024-05-06 10:11:12 2024-05-06";
  Filters f;
  f.query = "  ab12 ";
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"), std::vector<std::string>{"1700000000-1-0001.json"});
  f.query = "10:11";
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"),
            (std::vector<std::string>{"1700000000-1-0003.json", "1700000000-1-0002.json"}));
  f.query = "0003.JSON";
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"), std::vector<std::string>{"1700000000-1-0003.json"});
  // A real id found by a lower-case part of it.
  const std::string id = items[2].id;
  ASSERT_EQ(id.size(), 19u);
  f.query = id.substr(5, 6);
  for (char& c : f.query) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"), std::vector<std::string>{"1700000000-1-0003.json"});
}

TEST(HistoryFilter, TheDaysFilterCountsCalendarDaysBackFromToday) {
  struct Case {
    const char* today;
    int days;
    const char* day;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"2024-05-10", 1, "2024-05-10", true},  {"2024-05-10", 1, "2024-05-09", false},
      {"2024-05-10", 7, "2024-05-04", true},  {"2024-05-10", 7, "2024-05-03", false},
      {"2024-05-10", 7, "2024-05-11", false}, {"2024-03-02", 7, "2024-02-25", true},
      {"2024-03-02", 7, "2024-02-24", false}, {"2025-01-05", 30, "2024-12-07", true},
      {"2025-01-05", 30, "2024-12-06", false}, {"2024-05-10", 7, "", false},
      {"2024-05-10", 0, "", true},
  };
  for (const Case& c : cases) {
    Entry e = entry("x", 0, false);
    e.day = c.day;
    Filters f;
    f.days = c.days;
    EXPECT_EQ(HistoryFilter::matches(e, f, c.today), c.kept) << c.today << " " << c.days << " " << c.day;
  }
}

TEST(HistoryFilter, SortsByPotOrLossInBigBlindsWithHandsWithoutAResultLast) {
  const std::vector<Entry> items = {
      entry("1-a.json", -50, true, 300, 10),   // 30 BB pot, 5 BB loss
      entry("2-b.json", -600, true, 500, 20),  // 25 BB pot, 30 BB loss
      entry("3-c.json", 0, false, 9000, 10),   // no result
      entry("4-d.json", 40, true, 600, 20),    // 30 BB pot (as a), a win
      entry("5-e.json", -100, true, 100, 10),  // 10 BB pot, 10 BB loss
  };
  Filters f;
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"),
            (std::vector<std::string>{"5-e.json", "4-d.json", "3-c.json", "2-b.json", "1-a.json"}));
  f.sort = 1;  // equal pots in big blinds keep newest first between them
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"),
            (std::vector<std::string>{"4-d.json", "1-a.json", "2-b.json", "5-e.json", "3-c.json"}));
  f.sort = 2;
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"),
            (std::vector<std::string>{"2-b.json", "5-e.json", "1-a.json", "4-d.json", "3-c.json"}));
  f.result = 2;  // filtering and sorting together
  EXPECT_EQ(HistoryFilter::select(items, f, "2024-05-06"),
            (std::vector<std::string>{"2-b.json", "5-e.json", "1-a.json"}));
}

// ---- Calendar dates -----------------------------------------------------------------------------

TEST(HistoryFilter, CivilDatesAgreeWithTheStandardCalendarForFourHundredYearsEachWay) {
  using namespace std::chrono;
  for (std::int64_t n = -146097; n <= 146097 + 20000; n += 7) {
    const year_month_day ymd{sys_days{days{n}}};
    const HistoryFilter::Civil c = HistoryFilter::civil_from_days(n);
    ASSERT_EQ(c.year, static_cast<int>(ymd.year())) << n;
    ASSERT_EQ(c.month, static_cast<int>(static_cast<unsigned>(ymd.month()))) << n;
    ASSERT_EQ(c.day, static_cast<int>(static_cast<unsigned>(ymd.day()))) << n;
    ASSERT_EQ(HistoryFilter::days_from_civil(c.year, c.month, c.day), n);
  }
}

TEST(HistoryFilter, ShiftingADateCrossesMonthsYearsAndLeapDaysAndRefusesNonDates) {
  struct Case {
    const char* date;
    int days;
    const char* shifted;
  };
  const std::vector<Case> cases = {
      {"2024-03-01", -1, "2024-02-29"}, {"2023-03-01", -1, "2023-02-28"}, {"2024-12-31", 1, "2025-01-01"},
      {"2000-02-28", 1, "2000-02-29"},  {"1900-02-28", 1, "1900-03-01"},  {"2024-05-10", -29, "2024-04-11"},
      {"2024-02-30", 0, ""},            {"2024-13-01", 0, ""},            {"2024-5-10", 0, ""},
      {"2024-05-10x", 0, ""},           {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(HistoryFilter::shift_date(c.date, c.days), c.shifted) << c.date;
}

// Runs with the process's time zone set to one with daylight saving, then restores it.
class BerlinTime : public testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    // Without the zone database the test would prove nothing.
    if (LocalTime::date_time(1711846800) != "2024-03-31 03:00:00") GTEST_SKIP() << "no Europe/Berlin zone";
  }
  void TearDown() override {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  bool had_ = false;
  std::string old_;
};

TEST_F(BerlinTime, EachUnixTimeGetsTheLocalDateOfItsOwnOffset) {
  struct Case {
    std::int64_t unix_seconds;
    const char* local;
  };
  // Spring forward on 2024-03-31 at 01:00 UTC, fall back on 2024-10-27 at 01:00 UTC.
  const std::vector<Case> cases = {
      {1711846799, "2024-03-31 01:59:59"},  // the last second of winter time
      {1711846800, "2024-03-31 03:00:00"},  // the first of summer time
      {1711841400, "2024-03-31 00:30:00"},
      {1711837800, "2024-03-30 23:30:00"},  // summer's offset would make it 03-31
      {1711754400, "2024-03-30 00:20:00"},
      {1711922400, "2024-04-01 00:00:00"},  // summer time: midnight is 22:00 UTC
      {1711922399, "2024-03-31 23:59:59"},
      {1729990800, "2024-10-27 02:00:00"},  // after falling back
      {1730069400, "2024-10-27 23:50:00"},  // winter's offset again: 22:50 UTC
      {1729980000, "2024-10-27 00:00:00"},  // 22:00 UTC the day before, still summer time
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LocalTime::date_time(c.unix_seconds), c.local) << c.unix_seconds;
    EXPECT_EQ(LocalTime::date(c.unix_seconds), std::string(c.local).substr(0, 10)) << c.unix_seconds;
  }
  // A hand saved at 00:30 on the first summer day, named by its Unix time: listed under that day.
  json record = raise_and_win();
  record.erase("saved_at");
  EXPECT_EQ(summary_of(record, "1711922400-1-0001.json").day, "2024-04-01");
  EXPECT_EQ(summary_of(record, "1711837800-1-0001.json").day, "2024-03-30");
}

TEST_F(BerlinTime, SevenDaysAcrossTheSpringChangeAreSevenCalendarDays) {
  // Today 2024-04-02 (summer time); the week began on 2024-03-27 (winter time). Counting six
  // times 86400 seconds back from summer midnight would land at 23:00 on 03-26 and keep it.
  Filters f;
  f.days = 7;
  for (const auto& [day, kept] : std::vector<std::pair<std::string, bool>>{
           {"2024-03-26", false}, {"2024-03-27", true}, {"2024-03-31", true}, {"2024-04-02", true}}) {
    Entry e = entry("x", 0, false);
    e.day = day;
    EXPECT_EQ(HistoryFilter::matches(e, f, "2024-04-02"), kept) << day;
  }
  // And a hand named by the Unix time of 2024-03-27 00:10 local (winter time) is in the week.
  json record = raise_and_win();
  record.erase("saved_at");
  const Entry e = summary_of(record, "1711494600-1-0001.json");
  EXPECT_EQ(e.day, "2024-03-27");
  EXPECT_TRUE(HistoryFilter::matches(e, f, "2024-04-02"));
}

// ---- Scan ---------------------------------------------------------------------------------------

class ScanDirectory : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qm-history-scan-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  fs::path dir_;
};

TEST_F(ScanDirectory, StepsAreBoundedByFilesAndTimeAndABadFileNeverStopsTheScan) {
  for (int hand = 1; hand <= 20; ++hand) {
    char name[64];
    std::snprintf(name, sizeof name, "1700000000-1-%04d.json", hand);
    ASSERT_FALSE(History::save(raise_and_win(), name, dir_));
  }
  write("1700000000-1-0015.json", "{\"hand\": 1,");                  // corrupt over a good one
  write("1700000000-1-0012.json", std::string(History::MAX_BYTES + 1, ' '));  // too large
  write("1700000000-1-0009.json.tmp", "{}");                          // a leftover, not listed
  HistoryFilter::Scan scan(dir_);
  ASSERT_EQ(scan.files().size(), 20u);
  EXPECT_EQ(scan.cursor(), 0);

  // With time standing still a step ends at its eighth file.
  const MicroClock still = [] { return std::int64_t{0}; };
  EXPECT_EQ(scan.step(HistoryFilter::Scan::STEP_BUDGET_US, still), HistoryFilter::Scan::MAX_FILES_PER_STEP);
  EXPECT_EQ(scan.cursor(), 8);
  // A clock that moves 2 ms per look: the deadline passes after the second file.
  std::int64_t now = 0;
  const MicroClock slow = [&now] { return now += 2000; };
  EXPECT_EQ(scan.step(3000, slow), 2);
  // A step already late still handles one file.
  EXPECT_EQ(scan.step(0, slow), 1);
  while (!scan.done()) scan.step();
  EXPECT_EQ(scan.cursor(), -1);
  EXPECT_EQ(scan.step(), 0);

  ASSERT_EQ(scan.catalog().size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    const Entry& e = scan.catalog()[i];
    EXPECT_EQ(e.file, scan.files()[i]);
    const bool bad = e.file == "1700000000-1-0015.json" || e.file == "1700000000-1-0012.json";
    EXPECT_EQ(e.valid_result, !bad) << e.file;
    EXPECT_EQ(e.id.empty(), bad) << e.file;
  }
  EXPECT_EQ(scan.files().front(), "1700000000-1-0020.json");
}

TEST_F(ScanDirectory, AMissingDirectoryIsAnEmptyFinishedScan) {
  HistoryFilter::Scan scan(dir_ / "absent");
  EXPECT_TRUE(scan.files().empty());
  EXPECT_EQ(scan.cursor(), -1);
  EXPECT_EQ(scan.step(), 0);
}

}  // namespace
}  // namespace qm
