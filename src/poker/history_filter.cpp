/*
 * Turns stored hand files into small catalog entries, then filters and sorts those entries for a
 * list. Scan takes the directory's names once, and its repeated step calls read files through
 * History::read_record and hand the result to summary, which fills an Entry. select and matches
 * both decide through passes, so a single check and a whole listing agree. Dates travel as
 * "dddd-dd-dd" text, which sorts in calendar order, and the day-number functions serve to shift
 * such a date. A file that cannot be read still becomes an entry, with little more than its name.
 */
#include "poker/history_filter.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <utility>

#include "poker/history.h"
#include "poker/local_time.h"
#include "poker/store_io.h"

namespace qm::HistoryFilter {

namespace {

using nlohmann::json;
using Store::field;
using Store::integer_value;
using Store::is_integer;

bool digit(char c) { return c >= '0' && c <= '9'; }

// ASCII letters upper-cased; every other byte (UTF-8 included) unchanged.
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The result is a view into the caller's text, so that text must outlive it. Only ASCII blanks are
// cut; a UTF-8 wide space stays.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether a text begins with "dddd-dd-dd".
bool dated(std::string_view text) {
  if (text.size() < 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : !digit(text[i])) return false;
  }
  return true;
}

bool leap(std::int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must already be 1 to 12, because it indexes the table directly.
int month_length(std::int64_t year, int month) {
  static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : lengths[month - 1];
}

// The bounds of the "days" filter: the passing dates are cutoff … today as text.
struct Window {
  // Kept apart from cutoff so that "no date filter" differs from "filter on, but today was no
  // date", where cutoff is empty.
  bool active = false;
  std::string cutoff;
  std::string today;
};

Window window(int days, const std::string& today) {
  Window w;
  if (days <= 0) return w;
  w.active = true;
  w.today = today;
  // Today counts as one of the days, hence the minus one: 1 day gives cutoff = today, and 7 days
  // from 2024-03-05 gives 2024-02-28.
  w.cutoff = shift_date(today, -(days - 1));
  return w;
}

// matches() with the query and the date window prepared once for a whole catalog.
bool passes(const Entry& item, const Filters& filters, std::string_view query, const Window& days) {
  // 1. Query: any part of the search text.
  if (!query.empty() && item.search.find(query) == std::string::npos) return false;
  // 2. Seats.
  if (filters.players > 0 && item.players != filters.players) return false;
  // 3. Result.
  if (filters.result > 0) {
    // Without a valid result the amounts are mere defaults and must not be taken for a win, a loss
    // or an even hand.
    if (!item.valid_result) return false;
    if (filters.result == 1 && !(item.net > 0)) return false;
    if (filters.result == 2 && !(item.net < 0)) return false;
    if (filters.result == 3 && item.net != 0) return false;
  }
  // 4. Ending.
  if (filters.ending > 0 && (!item.valid_result || item.showdown != (filters.ending == 1))) return false;
  // 5. Seat 0's actions.
  if (filters.action == 1 && !item.all_in) return false;
  if (filters.action == 2 && !item.raised) return false;
  // 6. Calendar days: cutoff … today, compared as text. A today that is no date keeps nothing.
  if (days.active) {
    // An empty cutoff sorts before every date, so without this test the lower bound would silently
    // vanish.
    if (item.day.empty() || days.cutoff.empty()) return false;
    // Both ends are inclusive, and a hand dated after today is dropped as well.
    if (item.day < days.cutoff || item.day > days.today) return false;
  }
  return true;
}

}  // namespace

// ---- Calendar dates ---------------------------------------------------------------------------

// Howard Hinnant's days_from_civil: years counted from March so the leap day ends the year, then
// 400-year eras of 146097 days.
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
  // January and February belong to the March-based year that began the calendar year before.
  year -= month <= 2 ? 1 : 0;
  // Integer division rounds toward zero, so negative years are moved down first to get the floor:
  // year -1 becomes -400 / 400 = era -1, with year_of_era 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March, 31
  // for April, 61 for May.
  const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 days lie between 0000-03-01 and 1970-01-01, so the latter gives 0: era 4 contributes
  // 584388 and day_of_era is 135080.
  return era * 146097 + day_of_era - 719468;
}

Civil civil_from_days(std::int64_t days) {
  days += 719468;
  // Floors negative day counts, as days_from_civil does for years, so day_of_era stays within 0 to
  // 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t day_of_era = days - era * 146097;
  // The corrections take out leap days before dividing by 365. Day 1460 is the leap day closing
  // the fourth year: 1460 - 1 = 1459, and 1459 / 365 = 3, where the plain division would already
  // give 4.
  const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  // Inverts the month formula of days_from_civil: day_of_year 306 gives 1532 / 153 = 10, which is
  // January.
  const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
  Civil out;
  out.day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  out.month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  // January and February were counted with the year before, so they get it back here.
  out.year = year_of_era + era * 400 + (out.month <= 2 ? 1 : 0);
  return out;
}

std::string date_text(const Civil& date) {
  // Years outside 0 to 9999 would not fit four digits, and text comparison of dates relies on that
  // fixed width.
  if (date.year < 0 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) {
    return "";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(date.year), date.month, date.day);
  return text;
}

std::optional<Civil> parse_date(std::string_view text) {
  // dated accepts longer texts that merely begin with a date, so the exact length is tested here
  // too.
  if (text.size() != 10 || !dated(text)) return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  Civil date{number(0, 4), number(5, 2), number(8, 2)};
  // The month test has to come before month_length, which would otherwise read outside its table.
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > month_length(date.year, date.month)) {
    return std::nullopt;
  }
  return date;
}

// Going through day numbers handles month ends and leap years: 2024-03-01 shifted by -1 is
// 2024-02-29. The result is empty when date is no real date or the shifted year leaves 0 to 9999.
std::string shift_date(std::string_view date, int days) {
  const std::optional<Civil> parsed = parse_date(date);
  if (!parsed) return "";
  return date_text(civil_from_days(days_from_civil(parsed->year, parsed->month, parsed->day) + days));
}

std::string today() { return LocalTime::date(LocalTime::now()); }

std::optional<std::int64_t> file_time(std::string_view filename) {
  // With no dash the whole name is taken, and its ".json" ending then fails the digit or length
  // test. "1700000000-3.json" leaves "1700000000".
  const std::string_view head = filename.substr(0, filename.find('-'));
  // At most 10 digits: anything longer is past the limit anyway, and the sum cannot overflow.
  if (head.empty() || head.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : head) {
    if (!digit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value <= 0 || value >= UNIX_TIME_LIMIT) return std::nullopt;
  return value;
}

// ---- Catalog entries --------------------------------------------------------------------------

Entry summary(const json& loaded, const std::string& filename) {
  // 1. Defaults; a file that was not read as a record keeps them.
  Entry item;
  item.file = filename;
  const json& record = field(loaded, "record");
  if (record.is_object()) {
    // 2. Seats.
    const json& stacks = field(record, "starting_stacks");
    if (stacks.is_array() && stacks.size() >= 2 && stacks.size() <= 9) item.players = static_cast<int>(stacks.size());
    // 3. The hand id, only for a deal complete enough to name.
    const json& deck = field(record, "deck");
    // These checks gate the id alone; a record that fails them can still supply its result and
    // actions below.
    if (is_integer(field(record, "hand"), 1, 100000000) && is_integer(field(record, "button"), 0, 8) &&
        is_integer(field(record, "small_blind"), 1, 1000000) && is_integer(field(record, "big_blind"), 1, 1000000) &&
        deck.is_array() && deck.size() == 52 && item.players > 0) {
      item.id = History::hand_id(record);
    }
    // 4. Seat 0's result.
    const json& result = field(record, "result");
    const json& payouts = field(result, "payouts");
    const json& contributions = field(result, "contributions");
    if (payouts.is_object() && contributions.is_array() && !contributions.empty()) {
      const json& stored = field(payouts, "0");
      // A null payout for seat 0 counts as nothing won, not as a broken result. It is held by
      // value because the 0 is a temporary.
      const json payout = stored.is_null() ? json(0) : stored;
      const json& contribution = contributions.front();
      const json& big_blind = field(record, "big_blind");
      const json& pot = field(result, "pot");
      // The four amounts are accepted together or not at all, since valid_result vouches for all
      // of them. select relies on these ranges, and on a big blind of at least 1, when it compares
      // entries.
      if (is_integer(payout, 0, 900000000) && is_integer(contribution, 0, 100000000) &&
          is_integer(big_blind, 1, 1000000) && is_integer(pot, 0, 900000000)) {
        // Collecting 300 after putting in 100 is a net of 200; a payout of 0 leaves the whole
        // contribution as the loss.
        item.net = integer_value(payout) - integer_value(contribution);
        item.pot = integer_value(pot);
        item.big_blind = integer_value(big_blind);
        item.valid_result = true;
        const json& showdown = field(result, "showdown");
        item.showdown = showdown.is_boolean() && showdown.get<bool>();
      }
    }
    // 5. Seat 0's actions.
    const json& events = field(record, "events");
    if (events.is_array()) {
      for (const json& event : events) {
        // The range 0 to 0 admits seat 0 alone. Malformed events are skipped and the rest still
        // count.
        if (!event.is_object() || field(event, "kind") != "action" || !is_integer(field(event, "seat"), 0, 0)) continue;
        const json& all_in = field(event, "all_in");
        // The flags are only ever set in this loop, so one matching action anywhere in the hand is
        // enough.
        if (all_in.is_boolean() && all_in.get<bool>()) item.all_in = true;
        if (field(event, "action") == "raise") item.raised = true;
      }
    }
  }
  // 6. The local date: the saved time's, else the file name's Unix time, else none.
  const json& saved = field(record, "saved_at");
  // The saved text only feeds the search; a longer one is no time the app wrote.
  const std::string saved_at = saved.is_string() ? Store::clean_text(saved, 64) : std::string();
  // A dated saved_at wins over the file name, and its first ten characters are taken as they
  // stand, with no time conversion.
  if (saved.is_string() && dated(saved.get_ref<const std::string&>())) {
    item.day = saved.get_ref<const std::string&>().substr(0, 10);
  } else if (const std::optional<std::int64_t> moment = file_time(filename)) {
    item.day = LocalTime::date(*moment);
  }
  // 7. The search text.
  item.search = upper(filename + " " + item.id + " " + saved_at + " " + item.day);
  return item;
}

bool matches(const Entry& item, const Filters& filters, const std::string& today) {
  const std::string query = upper(std::string(trimmed(filters.query)));
  return passes(item, filters, query, window(filters.days, today));
}

// Returns the names of the passing entries in the chosen order. The sort moves pointers into
// items, so no entry is copied.
std::vector<std::string> select(const std::vector<Entry>& items, const Filters& filters, const std::string& today) {
  const std::string query = upper(std::string(trimmed(filters.query)));
  const Window days = window(filters.days, today);
  std::vector<const Entry*> kept;
  kept.reserve(items.size());
  for (const Entry& item : items) {
    if (passes(item, filters, query, days)) kept.push_back(&item);
  }
  const int sort = filters.sort;
  // Amounts are capped by summary (pot ≤ 9e8, |net| ≤ 9e8, big blind ≤ 1e6), so the cross
  // products stay far inside 64 bits.
  std::sort(kept.begin(), kept.end(), [sort](const Entry* a, const Entry* b) {
    // For the two amount orders, entries without a valid result go last. After this line both
    // sides have the same validity, so testing a alone is enough below.
    if ((sort == 1 || sort == 2) && a->valid_result != b->valid_result) return a->valid_result;
    if (sort == 1 && a->valid_result) {
      // Compares pots in big blinds, largest first, by cross-multiplying instead of a rounding
      // division. A pot of 300 at blind 10 (30 blinds) beats 500 at blind 20 (25 blinds): 300 * 20
      // = 6000 against 500 * 10 = 5000.
      const std::int64_t left = a->pot * b->big_blind, right = b->pot * a->big_blind;
      if (left != right) return left > right;
    }
    if (sort == 2 && a->valid_result) {
      // Ascending net in big blinds, so the heaviest loss leads: -200 at blind 10 gives -4000 and
      // precedes -300 at blind 20, which gives -3000.
      const std::int64_t left = a->net * b->big_blind, right = b->net * a->big_blind;
      if (left != right) return left < right;
    }
    // Settles ties and serves as the order for other sort values. It matches the descending order
    // of History::files, and distinct names make the outcome definite although std::sort is not
    // stable.
    return a->file > b->file;
  });
  std::vector<std::string> names;
  names.reserve(kept.size());
  for (const Entry* item : kept) names.push_back(item->file);
  return names;
}

// ---- Scan -------------------------------------------------------------------------------------

Scan::Scan(std::filesystem::path directory) : directory_(std::move(directory)) {
  // The list is fixed here, so a hand saved later appears only in a new Scan.
  files_ = History::files(directory_);
  catalog_.reserve(files_.size());
}

// Reads files until the list ends, max_files is reached or the budget is spent, and returns how
// many it handled. Call it again until done().
int Scan::step(std::int64_t budget_us, const MicroClock& clock, int max_files) {
  // An empty clock falls back to steady_micros; the const reference keeps the resulting temporary
  // alive for the whole call.
  const MicroClock& now = clock ? clock : MicroClock(steady_micros);
  const std::int64_t deadline = now() + budget_us;
  int handled = 0;
  while (!done()) {
    const std::string& name = files_[next_];
    // One entry is added per name, failed reads included, so catalog_ stays in the order of
    // files_.
    catalog_.push_back(summary(History::read_record(directory_ / name), name));
    ++next_;
    ++handled;
    // Tested after the work, so each call on an unfinished scan advances by at least one file even
    // with a zero budget; a slow file can therefore overrun the deadline.
    if (handled >= max_files || now() >= deadline) break;
  }
  return handled;
}

}  // namespace qm::HistoryFilter
