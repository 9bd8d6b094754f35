// HistoryFilter: the catalog of the hands directory and the rules that search, filter and sort it.
// A catalog entry is a few facts of one hand file (id, seats, seat 0's net result, pot, showdown,
// seat 0's all-in and raises, local date, search text), so thousands of hands are filtered and
// sorted in memory and only the files of the page on display are read again. The catalog is
// built by Scan a few files per step, so a screen keeps drawing while a long history is read.
//
// Dates are calendar dates in local time, "YYYY-MM-DD": a Unix time's date is the one the
// system's time zone gives for that very moment (so a hand saved before a daylight-saving change
// keeps its own offset), and "the last d days" is counted in calendar days, never as d × 86400
// seconds (a day of 23 or 25 hours would otherwise move the cutoff across a midnight).
// Pure apart from Scan's reading of files and the local clock of today(). Nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "poker/job.h"

namespace qm::HistoryFilter {

// What the catalog knows of one hand file.
struct Entry {
  std::string file;           // the file name
  std::string id;             // the hand id when the deal is complete enough, else ""
  int players = 0;            // seats, when the record has 2 to 9 starting stacks
  std::int64_t net = 0;       // seat 0's payout minus its contribution
  std::int64_t pot = 0;
  std::int64_t big_blind = 1;
  bool valid_result = false;  // net, pot and big_blind come from a well-formed result
  bool showdown = false;
  bool all_in = false;        // seat 0 went all-in in one of its actions
  bool raised = false;        // seat 0 raised at least once
  std::string day;            // local date "YYYY-MM-DD", or ""
  std::string search;         // upper case: file name, id, saved_at and day, space separated
};

// The filter values of the history page.
struct Filters {
  std::string query;
  int players = 0;  // 0 all, else 2..9
  int result = 0;   // 0 all, 1 net win, 2 net loss, 3 break even
  int days = 0;     // 0 all, 1 today, 7, 30
  int ending = 0;   // 0 all, 1 with showdown, 2 without
  int action = 0;   // 0 all, 1 seat 0 went all-in, 2 seat 0 raised
  int sort = 0;     // 0 newest first, 1 largest pot in big blinds, 2 largest loss in big blinds
};

// File names that begin with a Unix time before this (2100-01-01) give their hand a date.
inline constexpr std::int64_t UNIX_TIME_LIMIT = 4102444800;

// The catalog entry of one file; `loaded` is what History::read_record returned for it
// ({"record": …} or {"error": …}). An unreadable file gets the defaults: its name, nothing else.
Entry summary(const nlohmann::json& loaded, const std::string& filename);
// Whether the entry passes every filter; `today` is the local date "YYYY-MM-DD".
bool matches(const Entry& item, const Filters& filters, const std::string& today);
// The file names of the passing entries: for sort 1 and 2 entries with a result first, then by
// pot (sort 1, largest first) or net (sort 2, smallest first) in big blinds, compared without
// division; ties and sort 0 by file name, greatest first (newest first for the app's names).
std::vector<std::string> select(const std::vector<Entry>& items, const Filters& filters, const std::string& today);

// ---- Calendar dates ---------------------------------------------------------------------------

// Days since 1970-01-01 of a proleptic Gregorian date, and back (exact for every int32 year).
std::int64_t days_from_civil(std::int64_t year, int month, int day);
struct Civil {
  std::int64_t year = 1970;
  int month = 1;
  int day = 1;
};
Civil civil_from_days(std::int64_t days);
// "YYYY-MM-DD" of a date; years outside 0..9999 give "".
std::string date_text(const Civil& date);
// The date of a "YYYY-MM-DD" text that names a real calendar day, else nothing.
std::optional<Civil> parse_date(std::string_view text);
// The date `days` calendar days after (negative: before) a "YYYY-MM-DD" text; "" when the text is
// not a real date.
std::string shift_date(std::string_view date, int days);
// Today's local date.
std::string today();
// The Unix time at the start of a file name (the text before the first "-"), when it is a plain
// integer above 0 and below UNIX_TIME_LIMIT.
std::optional<std::int64_t> file_time(std::string_view filename);

// ---- Building the catalog ---------------------------------------------------------------------

// The catalog of one directory, built a bounded number of files at a time. The directory is
// listed (names only) when the scan is made; each step then reads files in that order, newest
// first, and appends their entries. An unreadable, oversized or malformed file gets an entry of
// its own like any other, so one bad file never stops the scan.
class Scan {
 public:
  static constexpr int MAX_FILES_PER_STEP = 8;
  static constexpr std::int64_t STEP_BUDGET_US = 3000;

  Scan() = default;
  explicit Scan(std::filesystem::path directory);

  // Reads files until max_files have been handled in this step or budget_us has passed on the
  // clock (checked after each file); at least one file while any remain. Returns the number
  // handled. An empty clock means steady_micros.
  int step(std::int64_t budget_us = STEP_BUDGET_US, const MicroClock& clock = {},
           int max_files = MAX_FILES_PER_STEP);

  bool done() const { return next_ >= files_.size(); }
  // The next file to read, -1 once every file has been read.
  int cursor() const { return done() ? -1 : static_cast<int>(next_); }
  const std::filesystem::path& directory() const { return directory_; }
  // Every hand file of the directory, newest first.
  const std::vector<std::string>& files() const { return files_; }
  // One entry per file read so far, in the order of files().
  const std::vector<Entry>& catalog() const { return catalog_; }

 private:
  std::filesystem::path directory_;
  std::vector<std::string> files_;
  std::vector<Entry> catalog_;
  std::size_t next_ = 0;
};

}  // namespace qm::HistoryFilter
