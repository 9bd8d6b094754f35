// The history page on a real hands directory of hand files played by the built-in bot and
// written by the record builder, with a corrupt file, an oversized one and a tampered one beside
// them: labels and statuses, the bounded scan and its status, paging, the search field's pause,
// the pickers and the training marks, sorting, opening entries (and refusing bad ones), the card
// column's taps, the wide layout, and the review screen going from the list to a replay and back.
// Screenshots go to $QM_SCREENSHOT_DIR when it is set.
#include "ui/history_page.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "poker/hand_file.h"
#include "poker/history.h"
#include "poker/history_filter.h"
#include "poker/local_time.h"
#include "poker/local_bot.h"
#include "poker/training_store.h"
#include "qt_app.h"
#include "ui/history_rules.h"
#include "ui/replay_viewer.h"
#include "ui/touch_scroll.h"
#include "ui/unit_switch.h"

namespace qm {
namespace {

using nlohmann::json;
using HistoryRules::Picker;
namespace fs = std::filesystem;

// Builds a QString from UTF-8 bytes, so the Chinese labels made by HistoryRules compare equal to
// the widgets' texts.
QString q(const std::string& text) { return QString::fromStdString(text); }

// One hand played out by the built-in bot at every seat, as the app's saver writes it.
json played_hand(int seats, int hand, const std::string& saved_at) {
  // Each seat starts with 1000 chips. The last argument follows the hand number, so hand 1 passes
  // 101 and hand 26 passes 126.
  Table table(std::vector<int>(static_cast<std::size_t>(seats), 1000), 5, 10, 100 + hand);
  table.hand_number = hand - 1;
  // The modulo keeps the argument a valid seat index at either table size: hand 7 at six seats
  // gives 1, hand 6 at three seats gives 0. An empty string is the expected answer, so a refused
  // deal shows its message in the failure.
  EXPECT_EQ(table.start_hand(hand % seats), "");
  std::vector<LocalBot> bots;
  // The first argument differs for each seat and hand while there are at most ten seats (hand 2,
  // seat 5 gives 25), and the second cycles through 0, 1 and 2 around the table.
  for (int seat = 0; seat < seats; ++seat) bots.emplace_back(hand * 10 + seat, seat % 3, 1);
  // A negative actor means nobody is left to act, which ends the loop. The limit of 500 steps
  // keeps a hand that does not finish from hanging the test run.
  for (int step = 0; table.actor >= 0 && step < 500; ++step) {
    const int seat = table.actor;
    EXPECT_EQ(table.act(seat, bots[static_cast<std::size_t>(seat)].choose(table.view_for(seat))), "");
  }
  HandFile::RecordExtras extras;
  for (const Seat& seat : table.seats) extras.seat_names.push_back(seat.name);
  // This list is one shorter than the table: a six-seat hand gets five entries, all false.
  extras.online_seats.assign(static_cast<std::size_t>(seats - 1), false);
  extras.table_size = seats;
  extras.saved_at = saved_at;
  return HandFile::hand_file_record(table.completed_record(), extras);
}

// The number is padded to four digits so that the order of names is the order of hands: 0009 sorts
// before 0010. The tests count on this when they expect newest first, and it holds up to hand
// 9999.
std::string hand_name(int hand) {
  char name[64];
  std::snprintf(name, sizeof name, "1735000000-123456-%04d.json", hand);
  return name;
}

// A clock that stands still: every scan step handles its full 8 files, however loaded the machine.
const MicroClock still = [] { return std::int64_t{0}; };

// Gives each test its own temporary directory, which Qt removes with the fixture. The hands
// directory inside it is only named here; write_hands and write_raw bring it into being, so a test
// can also start with the directory missing. The usual order is files first, then make_page, start
// and finish.
class HistoryPageTest : public testing::Test {
 protected:
  void SetUp() override {
    // Comes first because Qt needs an application object before a widget can be built.
    test::app();
    ASSERT_TRUE(temp_.isValid());
    dir_ = fs::path(temp_.path().toStdString()) / "hands";
  }

  // Hands 1..count; hands 4, 5 and 6 are three-seat tables, the others six-seat ones.
  void write_hands(int count) {
    for (int hand = 1; hand <= count; ++hand) {
      const int seats = hand >= 4 && hand <= 6 ? 3 : 6;
      // The day of December is the hand number with a leading zero, so hand 7 is saved on
      // 2024-12-07 and can be found by its date. That gives real dates up to hand 31.
      json record = played_hand(seats, hand, "2024-12-" + std::string(hand < 10 ? "0" : "") + std::to_string(hand) +
                                                 " 20:00:00");
      // A save that works converts to false. A failed assertion here leaves only this helper, not
      // the calling test, and then records_ stays shorter than asked for.
      ASSERT_FALSE(History::save(record, hand_name(hand), dir_));
      // Moved only after the save, which still needs the record. Hand n ends up at records_[n -
      // 1], the offset used throughout the tests.
      records_.push_back(std::move(record));
    }
  }
  // Writes bytes past History::save, for files that are not valid records. Binary mode keeps the
  // length exact on platforms that would translate line ends, which matters for the oversized
  // file.
  void write_raw(const std::string& name, const std::string& bytes) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // The page comes back configured but not started, so a test can set its open callback before the
  // first scan step. The store stays with the caller and is null for a page without training
  // marks.
  std::unique_ptr<HistoryPage> make_page(TrainingStore* store = nullptr) {
    auto page = std::make_unique<HistoryPage>();
    page->set_directory(dir_);
    page->set_store(store);
    page->clock = still;
    page->resize(540, 860);
    return page;
  }
  // Scans to the end, one frame at a time; returns the number of frames.
  static int finish(HistoryPage& page) {
    // The count leaves out the files handled by start() itself, which runs the first step. The
    // high limit turns a scan that does not end into a failed check instead of a hang.
    int frames = 0;
    while (page.scanning() && frames < 10000) {
      page.process(0);
      ++frames;
    }
    return frames;
  }
  static void choose(HistoryPage& page, Picker picker, int item) {
    // Setting the index from code does not emit QComboBox's activated signal, so filter_changed is
    // called explicitly and the helper does not depend on which signal the page listens to.
    page.picker(picker)->setCurrentIndex(item);
    page.filter_changed();
  }

  QTemporaryDir temp_;
  fs::path dir_;
  // The records as written, in hand order, for building the expected ids and labels.
  std::vector<json> records_;
};

// ---- Rules --------------------------------------------------------------------------------------

json label_record(int payout, int contribution) {
  // Three stacks make this a three-seat hand. Only seat 0 has a payout and a contribution, so its
  // net is the first argument minus the second. Payouts are an object keyed by seat number,
  // contributions an array by seat.
  return {{"saved_at", "2024-05-06 10:11:12"},
          {"hand", 7},
          {"big_blind", 10},
          {"starting_stacks", {1000, 1000, 1000}},
          {"deck", json(std::vector<int>(52, 0))},
          {"result", {{"payouts", {{"0", payout}}}, {"contributions", {contribution, 0, 0}}}}};
}

// With a big blind of 10, a payout of 45 against 20 put in is a net of 25, shown as +2.5 BB or
// +25. A payout of 0 gives -2 BB, and 20 against 20 gives 0 BB without a sign. The cases also
// cover the fallbacks for missing or malformed fields.
TEST(HistoryRules, RecordLabelsInBothLayoutsAndUnits) {
  const json won = label_record(45, 20);
  const std::string id = History::hand_id(won);
  struct Case {
    json record;
    const char* file;
    bool portrait;
    bool bb;
    bool starred;
    bool pending;
    std::string label;
  };
  json no_date = label_record(0, 20);
  // Without saved_at the label falls back on the file name: a leading number is shown as a date
  // and time, and a name without one appears as it is. Hand number 0 is shown as a question mark.
  no_date.erase("saved_at");
  no_date["hand"] = 0;
  json no_result = label_record(0, 20);
  // A fractional payout is no valid chip count. Together with the missing deck it gives a label
  // with no net line and with a notice where the id would be.
  no_result["result"]["payouts"]["0"] = 1.5;
  no_result.erase("deck");
  // Formatted by the same helper rather than written out, because the text depends on the time
  // zone of the machine.
  const std::string stamp = LocalTime::date_time(1735000000);
  const std::vector<Case> cases = {
      {won, "a.json", true, true, false, false, "2024-05-06 10:11:12\n3 人桌 · 第 7 手\n净变化 +2.5 BB\nID " + id},
      {won, "a.json", false, false, false, false,
       "2024-05-06 10:11:12    ·    3 人桌 · 第 7 手    ·    净变化 +25 · ID " + id},
      {label_record(0, 20), "a.json", true, true, true, true,
       "2024-05-06 10:11:12\n3 人桌 · 第 7 手\n净变化 -2 BB\nID " + id + " · ★ 收藏 待复习"},
      {label_record(20, 20), "a.json", false, true, false, true,
       "2024-05-06 10:11:12    ·    3 人桌 · 第 7 手    ·    净变化 0 BB · ID " + id + " · 待复习"},
      {no_date, "1735000000-1-0001.json", true, true, false, false,
       stamp + "\n3 人桌 · 第 ? 手\n净变化 -2 BB\nID " + History::hand_id(no_date)},
      {no_date, "imported-hand.json", false, true, false, false,
       "imported-hand.json    ·    3 人桌 · 第 ? 手    ·    净变化 -2 BB · ID " + History::hand_id(no_date)},
      {no_result, "a.json", true, true, true, false, "2024-05-06 10:11:12\n3 人桌 · 第 7 手\nID 待校验 · ★ 收藏 "},
      {json{{"starting_stacks", "many"}}, "odd.json", true, true, true, true, "odd.json · 格式待校验"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HistoryRules::record_label(c.record, c.file, c.portrait, c.bb, c.starred, c.pending), c.label)
        << c.label;
  }
  EXPECT_EQ(HistoryRules::unreadable_label("x.json"), "x.json  · 无法读取");
  EXPECT_EQ(HistoryRules::open_error("记录尚未完成"), "无法打开这手牌：记录尚未完成。可以选择其他记录继续练习。");
}

TEST(HistoryRules, StatusPagingAndTheFilterButtonsCount) {
  // The page argument counts from zero and the text from one. At 25 hands a page, 26 passing hands
  // need two pages, while exactly 25 need one.
  EXPECT_EQ(HistoryRules::status(26, 30, 1), "找到 26 / 30 手 · 第 2 / 2 页");
  EXPECT_EQ(HistoryRules::status(25, 25, 0), "找到 25 / 25 手 · 第 1 / 1 页");
  // No passing hand among four gets a different message from having no hands at all, so the user
  // can tell a narrow filter from an empty directory.
  EXPECT_EQ(HistoryRules::status(0, 4, 0), HistoryRules::NONE_PASSING);
  EXPECT_EQ(HistoryRules::status(0, 0, 0), HistoryRules::EMPTY);
  EXPECT_EQ(HistoryRules::scanning_status(8, 26), "正在整理记录 8 / 26…");
  // One row holds a requested page and a hand count, then the clamped page, the half-open range of
  // entries it shows and the state of both buttons.
  struct Page {
    int page;
    std::size_t count;
    int clamped;
    std::size_t first, last;
    bool previous, next;
  };
  // The rows sit on the edges: no hands still give page 0 with an empty range, page 5 of 26 hands
  // falls back to page 1, page -3 rises to 0, and 50 hands end on page 1 with no empty third page.
  for (const Page& p : std::vector<Page>{{0, 0, 0, 0, 0, false, false},
                                          {0, 25, 0, 0, 25, false, false},
                                          {0, 26, 0, 0, 25, false, true},
                                          {1, 26, 1, 25, 26, true, false},
                                          {5, 26, 1, 25, 26, true, false},
                                          {-3, 26, 0, 0, 25, false, true},
                                          {1, 50, 1, 25, 50, true, false}}) {
    const int clamped = HistoryRules::clamp_page(p.page, p.count);
    EXPECT_EQ(clamped, p.clamped) << p.page << "/" << p.count;
    EXPECT_EQ(HistoryRules::page_range(clamped, p.count), std::make_pair(p.first, p.last)) << p.page << "/" << p.count;
    EXPECT_EQ(HistoryRules::previous_enabled(clamped), p.previous) << p.page << "/" << p.count;
    EXPECT_EQ(HistoryRules::next_enabled(clamped, p.count), p.next) << p.page << "/" << p.count;
  }
  // Zeroed choices mean every picker stands on its first item, the one that filters nothing.
  HistoryRules::Choices choices{};
  EXPECT_EQ(HistoryRules::filter_label(choices), "筛选");
  choices[static_cast<std::size_t>(Picker::Days)] = 2;
  choices[static_cast<std::size_t>(Picker::Tag)] = 1;
  // The number counts the pickers moved off their first item, not the item numbers: items 2 and 1
  // give 2, not 3.
  EXPECT_EQ(HistoryRules::filter_label(choices), "筛选 · 2");
}

TEST(HistoryRules, PickerItemsStandForTheirFilterValues) {
  // The first item means any table size and the others run from 2 to 9 seats, so item n stands for
  // n + 1 players and item 8 for 9.
  EXPECT_EQ(HistoryRules::picker_items(Picker::Players).size(), 9u);
  EXPECT_EQ(HistoryRules::picker_items(Picker::Players)[8], "9 人桌");
  EXPECT_EQ(HistoryRules::picker_items(Picker::Days)[2], "近 7 天");
  EXPECT_EQ(HistoryRules::picker_items(Picker::Sort)[2], "亏损最多（BB）");
  EXPECT_EQ(HistoryRules::picker_items(Picker::Tag),
            (std::vector<std::string>{"标签：全部", "跟注犹豫", "加注尺度", "诈唬判断", "翻前入池", "河牌判断"}));
  // The pointer to member names the Filters field that the picker should set, so one table can
  // check pickers that write to different fields.
  struct Case {
    Picker picker;
    int item;
    int HistoryFilter::Filters::*value;
    int expected;
  };
  // Players and Days translate the item into another value: Days items 1, 2 and 3 become 1, 7 and
  // 30 days. The other pickers listed pass their item number on unchanged.
  for (const Case& c : std::vector<Case>{{Picker::Players, 0, &HistoryFilter::Filters::players, 0},
                                         {Picker::Players, 1, &HistoryFilter::Filters::players, 2},
                                         {Picker::Players, 8, &HistoryFilter::Filters::players, 9},
                                         {Picker::Result, 3, &HistoryFilter::Filters::result, 3},
                                         {Picker::Days, 1, &HistoryFilter::Filters::days, 1},
                                         {Picker::Days, 2, &HistoryFilter::Filters::days, 7},
                                         {Picker::Days, 3, &HistoryFilter::Filters::days, 30},
                                         {Picker::Ending, 2, &HistoryFilter::Filters::ending, 2},
                                         {Picker::Action, 1, &HistoryFilter::Filters::action, 1},
                                         {Picker::Sort, 2, &HistoryFilter::Filters::sort, 2}}) {
    HistoryRules::Choices choices{};
    choices[static_cast<std::size_t>(c.picker)] = c.item;
    EXPECT_EQ(HistoryRules::filters("ab", choices).*c.value, c.expected)
        << HistoryRules::picker_items(c.picker)[static_cast<std::size_t>(c.item)];
  }
  // The marks pickers.
  const nlohmann::ordered_json starred = {{"star", true}, {"pending", false}, {"tags", {"河牌判断"}}};
  // The second argument is the Saved item, 1 for starred and 2 for pending, and the third is the
  // Tag item, where 5 is 河牌判断. Both conditions must hold, and a hand without any mark passes only
  // when both are 0.
  EXPECT_TRUE(HistoryRules::marks_keep(starred, 1, 0));
  EXPECT_FALSE(HistoryRules::marks_keep(starred, 2, 0));
  EXPECT_TRUE(HistoryRules::marks_keep(starred, 1, 5));
  EXPECT_FALSE(HistoryRules::marks_keep(starred, 0, 1));
  EXPECT_FALSE(HistoryRules::marks_keep(nlohmann::ordered_json(), 1, 0));
  EXPECT_TRUE(HistoryRules::marks_keep(nlohmann::ordered_json(), 0, 0));
}

// ---- The page -----------------------------------------------------------------------------------

TEST_F(HistoryPageTest, AnEmptyOrMissingDirectorySaysSoWithBothPageButtonsDisabled) {
  // The missing directory has to come first, since the second round creates it for good. In both
  // rounds start() must finish the scan itself, with no frame needed.
  for (bool create : {false, true}) {
    if (create) fs::create_directories(dir_);
    auto page = make_page();
    page->start();
    EXPECT_FALSE(page->scanning());
    EXPECT_EQ(page->status_line()->text(), QString::fromUtf8(HistoryRules::EMPTY));
    EXPECT_FALSE(page->previous_button()->isEnabled());
    EXPECT_FALSE(page->next_button()->isEnabled());
    EXPECT_TRUE(page->cards().empty());
  }
}

TEST_F(HistoryPageTest, TheScanRunsEightFilesAStepThenPagesTwentySixHandsAsTwentyFiveAndOne) {
  write_hands(26);
  auto page = make_page();
  page->start();
  // The first step at once, with the page waiting for the catalog.
  EXPECT_EQ(page->scan_cursor(), 8);
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("正在整理记录 8 / 26…"));
  EXPECT_FALSE(page->previous_button()->isEnabled());
  EXPECT_FALSE(page->next_button()->isEnabled());
  EXPECT_TRUE(page->cards().empty());
  EXPECT_TRUE(page->wants_frames());
  // start() took 8 of the 26 files, so 18 remain for steps of 8, 8 and 2.
  EXPECT_EQ(finish(*page), 3);
  EXPECT_EQ(page->history_catalog().size(), 26u);

  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 26 / 26 手 · 第 1 / 2 页"));
  ASSERT_EQ(page->cards().size(), 25u);
  EXPECT_EQ(page->list()->count(), 25);
  EXPECT_FALSE(page->previous_button()->isEnabled());
  EXPECT_TRUE(page->next_button()->isEnabled());
  // Newest first: the card of hand 26 leads, its label and tooltip the record label.
  const QString first = q(HistoryRules::record_label(records_[25], hand_name(26), true, true));
  EXPECT_EQ(page->cards()[0]->text(), first);
  EXPECT_EQ(page->cards()[0]->toolTip(), first);
  EXPECT_EQ(page->cards()[0]->height(), 136);

  QTest::mouseClick(page->next_button(), Qt::LeftButton);
  EXPECT_EQ(page->page(), 1);
  ASSERT_EQ(page->cards().size(), 1u);
  // filenames() covers all passing hands, not just the page shown, so the oldest hand is at index
  // 25 although it is the only card here.
  EXPECT_EQ(page->filenames()[25], hand_name(1));
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 26 / 26 手 · 第 2 / 2 页"));
  EXPECT_TRUE(page->previous_button()->isEnabled());
  EXPECT_FALSE(page->next_button()->isEnabled());

  // A filter that leaves the three three-seat hands returns to the first page.
  choose(*page, Picker::Players, 2);
  // Item 2 is the three-seat table, which only hands 4 to 6 have. One page is left, so staying on
  // the second would show nothing.
  EXPECT_EQ(page->page(), 0);
  EXPECT_EQ(page->filenames(), (std::vector<std::string>{hand_name(6), hand_name(5), hand_name(4)}));
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 3 / 26 手 · 第 1 / 1 页"));
  EXPECT_EQ(page->filter_button()->text(), QStringLiteral("筛选 · 1"));
  // Nothing at all passes: the hint to widen the search.
  choose(*page, Picker::Players, 8);
  EXPECT_EQ(page->status_line()->text(), QString::fromUtf8(HistoryRules::NONE_PASSING));
  EXPECT_FALSE(page->next_button()->isEnabled());
}

// The numbers 0010 to 0012 sort above hands 1 to 3, so newest first puts the tampered file at
// index 0, the oversized one at 1, the corrupt one at 2 and hand 3 at 3. The indices below rely on
// this order.
TEST_F(HistoryPageTest, BadFilesAreListedUnreadableOrRefusedAndNeverStopTheScan) {
  write_hands(3);
  write_raw("1735000000-123456-0010.json", "{\"hand\": 1, \"deck\": [");                 // corrupt
  write_raw("1735000000-123456-0011.json", std::string(History::MAX_BYTES + 10, ' '));  // over 3 MiB
  // Tampered: seat 0's payout raised; the rules no longer reproduce the result.
  json tampered = records_[0];
  // The record stays well formed and can still be saved and listed. Only replaying the hand shows
  // that the payout does not follow from the play.
  tampered["result"]["payouts"]["0"] = tampered["result"]["payouts"]["0"].get<int>() + 500;
  ASSERT_FALSE(History::save(tampered, "1735000000-123456-0012.json", dir_));

  auto page = make_page();
  int opened = 0;
  std::string opened_id;
  // Called only for a hand that passed replaying, so the counter tells a refused entry from an
  // opened one and the id tells which hand came through.
  page->open = [&](History::ReplayResult replay) {
    ++opened;
    opened_id = History::hand_id(*replay.record);
  };
  page->start();
  finish(*page);
  ASSERT_EQ(page->filenames().size(), 6u);
  const std::vector<QString> labels = page->labels();
  // The tampered copy keeps the saved_at of hand 1. Its normal label shows that the scan does not
  // replay hands; that check waits until an entry is opened.
  EXPECT_TRUE(labels[0].startsWith(QStringLiteral("2024-12-01 20:00:00\n")));  // the tampered hand, listed normally
  EXPECT_EQ(labels[1], QStringLiteral("1735000000-123456-0011.json  · 无法读取"));
  EXPECT_EQ(labels[2], QStringLiteral("1735000000-123456-0010.json  · 无法读取"));
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 6 / 6 手 · 第 1 / 1 页"));

  struct Case {
    int index;
    QString status;
  };
  // Each refusal must replace the status line and leave all six cards in place, so the user can go
  // on to another hand.
  for (const Case& c : std::vector<Case>{
           {1, QStringLiteral("牌局文件过大")},
           {2, QStringLiteral("记录格式损坏")},
           {0, QStringLiteral("无法打开这手牌：记录与规则重算结果不一致。可以选择其他记录继续练习。")}}) {
    page->open_entry(c.index);
    EXPECT_EQ(page->status_line()->text(), c.status);
    EXPECT_EQ(page->cards().size(), 6u);
  }
  // One past the last entry and a negative index must both be ignored without calling open.
  page->open_entry(6);
  page->open_entry(-1);
  EXPECT_EQ(opened, 0);
  page->open_entry(3);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(opened_id, History::hand_id(records_[2]));
}

TEST_F(HistoryPageTest, TheSearchWaitsForAPauseOrASubmitAndResetClearsEverything) {
  write_hands(12);
  auto page = make_page();
  page->start();
  finish(*page);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  QTest::mouseClick(page->next_button(), Qt::LeftButton);  // nothing to page to: stays
  EXPECT_EQ(page->page(), 0);
  EXPECT_EQ(page->search_field()->placeholderText(), QStringLiteral("搜索牌局 ID 或日期"));
  EXPECT_TRUE(page->search_field()->isClearButtonEnabled());

  // The date of hand 7, typed: nothing changes until the pause has passed.
  QTest::keyClicks(page->search_field(), QStringLiteral("12-07"));
  EXPECT_TRUE(page->search_timer().isActive());
  EXPECT_EQ(page->filenames().size(), 12u);
  // The extra 150 ms give the timer room to fire on a slow machine.
  QTest::qWait(HistoryRules::SEARCH_DEBOUNCE_MS + 150);
  EXPECT_EQ(page->filenames(), std::vector<std::string>{hand_name(7)});
  // A lower-case part of an id, submitted with Enter: at once.
  std::string part = History::hand_id(records_[10]).substr(3, 7);
  // The cast to unsigned char is needed because std::tolower is undefined for negative values
  // other than EOF.
  for (char& c : part) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  page->search_field()->clear();
  QTest::keyClicks(page->search_field(), q(part));
  QTest::keyClick(page->search_field(), Qt::Key_Return);
  EXPECT_FALSE(page->search_timer().isActive());
  EXPECT_EQ(page->filenames(), std::vector<std::string>{hand_name(11)});
  // Spaces only filter nothing.
  page->search_field()->setText(QStringLiteral("   "));
  page->filter_changed();
  EXPECT_EQ(page->filenames().size(), 12u);

  // Reset: the field emptied, every picker on its first item, the label plain again.
  page->search_field()->setText(QStringLiteral("no such hand"));
  choose(*page, Picker::Ending, 1);
  choose(*page, Picker::Sort, 1);
  // The label counts the two pickers only; the text in the search field does not add to it.
  EXPECT_EQ(page->filter_button()->text(), QStringLiteral("筛选 · 2"));
  EXPECT_TRUE(page->filter_panel()->isHidden());
  QTest::mouseClick(page->filter_button(), Qt::LeftButton);
  EXPECT_FALSE(page->filter_panel()->isHidden());
  QTest::mouseClick(page->reset_button(), Qt::LeftButton);
  EXPECT_TRUE(page->search_field()->text().isEmpty());
  for (Picker p : HistoryRules::PICKER_ORDER) EXPECT_EQ(page->picker(p)->currentIndex(), 0);
  EXPECT_EQ(page->filter_button()->text(), QStringLiteral("筛选"));
  EXPECT_EQ(page->filenames().size(), 12u);
}

TEST_F(HistoryPageTest, ResultFiltersAndSortsPutHandsWithoutAResultLast) {
  write_hands(10);
  // A readable record whose result is not well formed.
  json broken = records_[0];
  // An empty contributions list leaves no net to work out, so the entry is listed but not marked
  // as having a valid result.
  broken["result"]["contributions"] = json::array();
  ASSERT_FALSE(History::save(broken, "1735000000-123456-0099.json", dir_));
  auto page = make_page();
  page->start();
  finish(*page);
  const auto& catalog = page->history_catalog();
  // Returns a copy of the catalog entry with this file name. The name must be in the catalog, as
  // those from filenames() are, because the search result is dereferenced without a check.
  const auto entry_of = [&catalog](const std::string& name) {
    return *std::find_if(catalog.begin(), catalog.end(), [&](const auto& e) { return e.file == name; });
  };
  EXPECT_EQ(page->filenames().front(), "1735000000-123456-0099.json");  // newest first by name

  for (int sort : {1, 2}) {
    choose(*page, Picker::Sort, sort);
    const std::vector<std::string> names = page->filenames();
    ASSERT_EQ(names.size(), 11u);
    EXPECT_EQ(names.back(), "1735000000-123456-0099.json") << sort;
    // Stops one pair early so that the last entry, which has no valid result, is not compared:
    // with 11 names the final pair is 8 and 9.
    for (std::size_t i = 0; i + 2 < names.size(); ++i) {
      const auto a = entry_of(names[i]), b = entry_of(names[i + 1]);
      // Compares pots in big blinds without dividing, by multiplying each with the other's blind.
      // A pot of 30 at blind 10 against 50 at blind 20 gives 600 and 500, just as 3 BB is more
      // than 2.5 BB. The loss sort does the same with net, lowest first.
      if (sort == 1) EXPECT_GE(a.pot * b.big_blind, b.pot * a.big_blind) << names[i];
      else EXPECT_LE(a.net * b.big_blind, b.net * a.big_blind) << names[i];
    }
  }
  // Break even, wins and losses together account for every hand with a result.
  std::size_t counted = 0;
  for (int result : {1, 2, 3}) {
    choose(*page, Picker::Result, result);
    for (const std::string& name : page->filenames()) {
      const auto e = entry_of(name);
      EXPECT_TRUE(e.valid_result);
      EXPECT_TRUE(result == 1 ? e.net > 0 : result == 2 ? e.net < 0 : e.net == 0) << name;
    }
    counted += page->filenames().size();
  }
  // The sign check above keeps the three groups apart, so a sum of 10 means each valid hand was in
  // exactly one group and the broken record in none.
  EXPECT_EQ(counted, 10u);
}

TEST_F(HistoryPageTest, TrainingMarksFilterAndLabelHandsOnlyWithAStore) {
  write_hands(6);
  TrainingStore store;
  // Hand 2 gets the star; hand 5, below, is pending and carries the tag. No hand has both at
  // first, so each picker can be checked by itself.
  const std::string starred = History::hand_id(records_[1]);
  const std::string tagged = History::hand_id(records_[4]);
  ASSERT_TRUE(store.set_mark(starred, {{"star", true}}));
  ASSERT_TRUE(store.set_mark(tagged, {{"pending", true}, {"tags", {"河牌判断"}}}));

  // The cast gives both list elements the same type; a bare nullptr beside &store would leave the
  // loop's list without a type to deduce.
  for (TrainingStore* with : {static_cast<TrainingStore*>(nullptr), &store}) {
    auto page = make_page(with);
    page->start();
    finish(*page);
    choose(*page, Picker::Saved, 1);
    if (!with) {
      EXPECT_EQ(page->filenames().size(), 6u);  // no store: the marks pickers change nothing
      choose(*page, Picker::Tag, 5);
      EXPECT_EQ(page->filenames().size(), 6u);
      // With all six hands listed newest first, index 4 is hand 2, which is starred in the store
      // but must not show it on a page without one.
      EXPECT_FALSE(page->labels()[4].contains(QStringLiteral("★")));
      continue;
    }
    EXPECT_EQ(page->filenames(), std::vector<std::string>{hand_name(2)});
    EXPECT_TRUE(page->labels()[0].endsWith(QStringLiteral(" · ★ 收藏 ")));
    choose(*page, Picker::Saved, 2);
    EXPECT_EQ(page->filenames(), std::vector<std::string>{hand_name(5)});
    EXPECT_TRUE(page->labels()[0].endsWith(QStringLiteral(" · 待复习")));
    // Saved goes back to its first item so that the tag alone decides what stays.
    choose(*page, Picker::Saved, 0);
    choose(*page, Picker::Tag, 5);  // 河牌判断
    EXPECT_EQ(page->filenames(), std::vector<std::string>{hand_name(5)});
    choose(*page, Picker::Tag, 1);
    EXPECT_TRUE(page->filenames().empty());
    // A mark saved while the page shows applies at once.
    choose(*page, Picker::Tag, 0);
    choose(*page, Picker::Saved, 1);
    ASSERT_TRUE(store.set_mark(tagged, {{"star", true}, {"tags", {"河牌判断"}}}));
    page->show();
    // The page does not have to be scanned again: hand 5 now passes the star filter too, and comes
    // before hand 2 as the newer one.
    page->marks_changed();
    EXPECT_EQ(page->filenames(), (std::vector<std::string>{hand_name(5), hand_name(2)}));
  }
}

TEST_F(HistoryPageTest, ACardOpensOnATapButNotAtTheEndOfADrag) {
  write_hands(4);
  auto page = make_page();
  int opened = 0;
  page->open = [&](History::ReplayResult) { ++opened; };
  page->start();
  finish(*page);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  qint64 now = 5000;
  // The column reads the test's own time, so the speed of the drag is the same on any machine.
  page->card_column()->clock = [&now] { return now; };
  HistoryCard* card = page->cards()[2];
  const QPoint middle = card->rect().center();
  QTest::mousePress(card, Qt::LeftButton, {}, middle);
  now += 16;
  QTest::mouseMove(card, middle + QPoint(0, -40));
  now += 16;
  // The release is 40 units above the middle of a card 136 high, so it still lands on the card. An
  // ordinary button would take that as a click; only the drag may stop it.
  QTest::mouseRelease(card, Qt::LeftButton, {}, middle + QPoint(0, -40));
  EXPECT_EQ(opened, 0);
  now += 200;
  QTest::mouseClick(page->cards()[2], Qt::LeftButton, {}, middle);
  EXPECT_EQ(opened, 1);
  // The tap also selects the matching row in the wide layout's list.
  EXPECT_EQ(page->list()->currentRow(), 2);
}

TEST_F(HistoryPageTest, AFreshVisitRestoresTheCardColumnsScrollPositionTwoFramesAfterFilling) {
  write_hands(20);
  auto page = make_page();
  int opened = 0;
  page->open = [&](History::ReplayResult) { ++opened; };
  page->start();
  finish(*page);
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
  QScrollBar* bar = page->card_column()->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 1000);  // twenty cards of 136 units stand far taller than the column
  page->card_column()->reset_scroll(900);
  // Eight cards of 136 put this one at least 1088 units down, so it lies in view with the column
  // scrolled to 900.
  QTest::mouseClick(page->cards()[8], Qt::LeftButton, {}, page->cards()[8]->rect().center());
  ASSERT_EQ(opened, 1);
  EXPECT_EQ(page->list_offset(), 900);

  // Back from the replay: a fresh scan, the page filled at the top, the position two frames later.
  page->start();
  finish(*page);
  // Clears any offset left over from the first visit, so a value of 900 afterwards can only come
  // from the restore.
  page->card_column()->reset_scroll(0);
  const int generation = page->restore_generation();
  // The first frame must leave the column at the top; the second moves it and ends the page's need
  // for frames.
  page->process(0);
  EXPECT_EQ(bar->value(), 0);
  page->process(0);
  EXPECT_EQ(bar->value(), 900);
  EXPECT_EQ(page->restore_generation(), generation);
  EXPECT_FALSE(page->wants_frames());
  // A filter change forgets the position.
  page->filter_changed();
  page->process(0);
  page->process(0);
  EXPECT_EQ(bar->value(), 0);
}

TEST_F(HistoryPageTest, TheWideLayoutListsRowsAndOpensTheSelectedOne) {
  write_hands(5);
  auto page = make_page();
  std::string opened;
  page->open = [&](History::ReplayResult replay) { opened = History::hand_id(*replay.record); };
  page->start();
  finish(*page);
  page->show();
  EXPECT_TRUE(page->open_button()->isHidden());
  EXPECT_TRUE(page->list()->isHidden());
  // The switch swaps the visible view and refills it, with no new scan between the two.
  page->set_portrait(false);
  EXPECT_FALSE(page->open_button()->isHidden());
  EXPECT_FALSE(page->list()->isHidden());
  EXPECT_TRUE(page->card_column()->isHidden());
  // Refilled with the wide labels, the selection kept.
  EXPECT_EQ(page->list()->item(0)->text(), q(HistoryRules::record_label(records_[4], hand_name(5), false, true)));
  EXPECT_TRUE(page->open_button()->isEnabled());
  // Row 3 of hands 5, 4, 3, 2, 1 is hand 2, which is records_[1].
  page->list()->setCurrentRow(3);
  QTest::mouseClick(page->open_button(), Qt::LeftButton);
  EXPECT_EQ(opened, History::hand_id(records_[1]));
  // A unit change refills the page in the new unit.
  page->set_units(false);
  EXPECT_EQ(page->list()->item(0)->text(), q(HistoryRules::record_label(records_[4], hand_name(5), false, false)));
  // The refill must put the selection back on the row chosen before it.
  EXPECT_EQ(page->list()->currentRow(), 3);
}

// ---- The review screen --------------------------------------------------------------------------

TEST_F(HistoryPageTest, TheReviewScreenScansOnFramesOpensAHandAndComesBackToTheSamePage) {
  write_hands(30);
  ReplayViewer viewer(nullptr);
  viewer.resize(540, 960);
  // Directory and clock have to be set before open_history, which runs the first scan step at
  // once.
  viewer.history_page()->set_directory(dir_);
  viewer.history_page()->clock = still;
  viewer.open_history(false);
  EXPECT_TRUE(viewer.history_showing());
  EXPECT_EQ(viewer.title()->text(), QStringLiteral("历史牌局"));
  EXPECT_TRUE(viewer.back_button()->isHidden());
  EXPECT_EQ(viewer.unit_switch()->selected(), 0);
  EXPECT_GT(viewer.frame_budget_us(), 0);
  HistoryPage* page = viewer.history_page();
  EXPECT_EQ(page->scan_cursor(), 8);
  // Of 30 files, 8 are done on opening, which leaves three frames of 8, 8 and 6. The limit of 10
  // only guards against a scan that stalls.
  for (int frame = 0; frame < 10 && page->scanning(); ++frame) viewer.process(0, viewer.frame_budget_us());
  EXPECT_FALSE(page->scanning());
  QTest::mouseClick(page->next_button(), Qt::LeftButton);
  ASSERT_EQ(page->page(), 1);
  viewer.close_button()->setText(QStringLiteral("返回主界面"));

  // Entries are counted within the page shown: the second page holds hands 5 to 1, so index 2 is
  // hand 3.
  page->open_entry(2);  // hand 3
  EXPECT_FALSE(viewer.history_showing());
  ASSERT_FALSE(viewer.frames().empty());
  EXPECT_EQ(History::hand_id(*viewer.frames().record()), History::hand_id(records_[2]));
  EXPECT_FALSE(viewer.back_button()->isHidden());
  EXPECT_TRUE(viewer.back_button()->isEnabled());
  EXPECT_EQ(viewer.close_button()->text(), QStringLiteral("返回主界面"));
  EXPECT_FALSE(viewer.use_bb());
  // The scan does not run behind a replay.
  EXPECT_EQ(viewer.frame_budget_us(), 0);

  QTest::mouseClick(viewer.back_button(), Qt::LeftButton);
  EXPECT_TRUE(viewer.history_showing());
  EXPECT_TRUE(viewer.frames().empty());
  EXPECT_TRUE(viewer.back_button()->isHidden());
  EXPECT_TRUE(page->scanning());  // a fresh scan of the directory
  for (int frame = 0; frame < 10 && page->scanning(); ++frame) viewer.process(0, viewer.frame_budget_us());
  // The new scan starts from nothing, yet the user must land on the second page, where the hand
  // was opened.
  EXPECT_EQ(page->page(), 1);
  EXPECT_EQ(page->status_line()->text(), QStringLiteral("找到 30 / 30 手 · 第 2 / 2 页"));
  // The unit switch of the screen refills the list.
  ASSERT_EQ(page->filenames()[25], hand_name(5));
  EXPECT_EQ(page->cards()[0]->text(), q(HistoryRules::record_label(records_[4], hand_name(5), true, false)));
  viewer.set_units(true);
  EXPECT_EQ(page->cards()[0]->text(), q(HistoryRules::record_label(records_[4], hand_name(5), true, true)));

  // A hand opened directly (the hand just finished) in chips: its "‹ 列表" lists in chips too.
  viewer.open_replay(History::replay(records_[29]), false);
  QTest::mouseClick(viewer.back_button(), Qt::LeftButton);
  for (int frame = 0; frame < 10 && page->scanning(); ++frame) viewer.process(0, viewer.frame_budget_us());
  EXPECT_EQ(page->cards()[0]->text(), q(HistoryRules::record_label(records_[4], hand_name(5), true, false)));
}

TEST_F(HistoryPageTest, Screenshots) {
  const QString out = qEnvironmentVariable("QM_SCREENSHOT_DIR");
  // Skipped rather than passed when no directory is given, so the run shows that no pictures were
  // made.
  if (out.isEmpty()) GTEST_SKIP() << "QM_SCREENSHOT_DIR not set";
  write_hands(28);
  // The highest number sorts first, so the pictures show an unreadable entry at the top of the
  // list.
  write_raw("1735000000-123456-0029.json", "{\"broken\": ");
  QDir().mkpath(out);
  ReplayViewer viewer(nullptr);
  viewer.resize(540, 960);
  viewer.history_page()->set_directory(dir_);
  viewer.close_button()->setText(QStringLiteral("返回主界面"));
  viewer.open_history(true);
  viewer.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
  HistoryPage* page = viewer.history_page();
  for (int frame = 0; frame < 10 && page->scanning(); ++frame) viewer.process(0, viewer.frame_budget_us());
  // Lets pending layout and paint events run, so that the geometry check and the grab see the
  // finished page.
  QApplication::processEvents();
  ASSERT_EQ(page->labels()[0], QStringLiteral("1735000000-123456-0029.json  · 无法读取"));
  EXPECT_TRUE(viewer.rect().contains(page->geometry()));
  EXPECT_TRUE(viewer.grab().save(out + "/history-page.png"));
  page->toggle_filters();
  // Item 2 is the losing hands here and the largest loss first in the sort picker, so the picture
  // shows both in use.
  page->picker(Picker::Result)->setCurrentIndex(2);
  page->picker(Picker::Sort)->setCurrentIndex(2);
  page->filter_changed();
  QApplication::processEvents();
  EXPECT_FALSE(page->filter_panel()->isHidden());
  EXPECT_TRUE(viewer.grab().save(out + "/history-filters.png"));
  viewer.set_portrait(false);
  viewer.resize(960, 540);
  // The second toggle closes the filter panel again, and the reset brings all hands back for the
  // landscape picture.
  page->toggle_filters();
  page->reset_filters();
  page->list()->setCurrentRow(2);
  QApplication::processEvents();
  EXPECT_FALSE(page->list()->isHidden());
  EXPECT_TRUE(viewer.grab().save(out + "/history-landscape.png"));
}

}  // namespace
}  // namespace qm
