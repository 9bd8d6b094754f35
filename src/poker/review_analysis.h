// ReviewAnalysis: the analysis state of the review screen, without widgets. It runs one advisor
// job at a time for seat 0's decision on display (a standard analysis, or a fine river analysis
// that may run out of its time budget and be continued later), keeps finished analyses in a
// small cache keyed by the decision's public state, and turns a finished analysis of a stored
// hand into the verdicts of the decisions taken there (remembered in the training store and
// appended to the decision list's items).
//
// Guarantees:
//  - At most 100 cached analyses; inserting a new key beyond that evicts the first inserted one.
//    Errors are cached like results. Nothing of a dropped job is cached.
//  - A fine analysis that ran out of its budget is never cached as final: it stays continuable
//    while it holds the single pending slot, and once another fine job has taken that slot its
//    position starts a fresh fine run instead of showing the partial result again.
//  - One job at a time: starting while a job runs does nothing.
// Single thread; every call is bounded (process spends its budget plus at most one step).
// No Qt, nothing throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "poker/advisor.h"
#include "poker/history.h"
#include "poker/job.h"
#include "poker/practice.h"
#include "poker/table.h"

namespace qm {

class TrainingStore;

class ReviewAnalysis {
 public:
  static constexpr std::size_t CACHE_LIMIT = 100;
  static constexpr int STANDARD_SAMPLES = 1600;
  static constexpr int FINE_SAMPLES = 2400;
  static constexpr int FINE_PRECISION = 1;
  static constexpr std::int64_t SOLVER_BUDGET_MS = 8000;
  static constexpr std::int64_t FINE_BUDGET_MS = 20000;
  static constexpr std::int64_t FRAME_BUDGET_US = 4500;
  static constexpr int BATCH = 4;
  static constexpr std::string_view FINE_SUFFIX = ":fine";

  // What a start did.
  enum class Start {
    Refused,  // a job runs, or the view is not seat 0's turn
    Cached,   // the cached analysis is shown; no job
    Started,  // a new job runs
    Resumed,  // the pending fine job runs again with a fresh budget
  };

  // The fine key of a view's cache key.
  static std::string fine_key(std::string_view key);
  // Seat 0 is to act with a legal set in a hand that is not over.
  static bool hero_turn(const PlayerView& view);

  // The standard analysis of `view`: the cached one when there is one, else a new job
  // (1600 samples, solver allowed, standard precision, 8000 ms solver budget). Either way the
  // shown analysis is cleared or replaced.
  Start analyze(const PlayerView& view);
  // The fine river analysis of `view`: the pending job of this view resumed, else a final fine
  // analysis from the cache, else a new job (2400 samples, fine precision, 20000 ms).
  Start refine(const PlayerView& view);
  // One frame of work: batches of 4 until budget_us has passed by `clock` or the job is done.
  // True when the job finished in this call: its result is shown and cached, a fine job that ran
  // out of time took the pending slot (else the slot is emptied), and the job is gone.
  bool process(std::int64_t budget_us);
  // Drops the running job (nothing of it is cached); the shown analysis stays.
  void drop();
  // Drops the job and clears the shown analysis.
  void clear();
  // Seek's rule: the shown analysis becomes the view's cached standard analysis, or none.
  bool show_cached(const PlayerView& view);

  const Advisor* job() const { return job_.get(); }
  bool running() const { return job_ != nullptr; }
  bool running_fine() const { return job_ && job_fine_; }
  const std::string& job_key() const { return job_key_; }
  // The shown analysis; `empty` and no error when none is shown.
  const Analysis& shown() const { return shown_; }
  bool has_shown() const { return !shown_.empty || !shown_.error.empty(); }
  // A pending fine job exists for the view of this (standard) cache key.
  bool pending_for(const std::string& key) const { return pending_ && pending_key_ == key; }
  const Advisor* pending() const { return pending_.get(); }
  const std::string& pending_key() const { return pending_key_; }

  const Analysis* cached(const std::string& key) const;
  void store(const std::string& key, const Analysis& analysis);
  std::size_t cache_size() const { return cache_.size(); }

  // Frame budgets and solver budgets are measured by this clock (steady_micros unless replaced
  // before a job starts).
  MicroClock clock = steady_micros;

  // ---- Verdicts of a stored hand ----

  // Seat 0's action after frame `frame`: the first later action event of seat 0, stopping at
  // the next decision frame. Nothing when there is none.
  struct Taken {
    std::string action;
    int amount = 0;  // the raise-to total for a raise
  };
  static std::optional<Taken> taken_action(const History::ReplayResult& replay, std::size_t frame);

  struct Verdict {
    int point = 0;
    std::string label;
    bool scored = false;
    std::string text;
  };
  // For every decision point at `frame`: the action taken there compared with `analysis` in the
  // chosen unit; the store (when given) remembers it under `hand_id`; a verdict of "边缘决策" or
  // "不同选择" is appended once to that point's item (items run parallel to points). Nothing for
  // an error or an empty analysis.
  static std::vector<Verdict> record_verdicts(const std::vector<Practice::DecisionPoint>& points,
                                              const History::ReplayResult& replay, std::size_t frame,
                                              const Analysis& analysis, bool bb, TrainingStore* store,
                                              const std::string& hand_id, std::vector<std::string>& items);
  // Appends " · " + verdict to the item when the verdict is one worth flagging and the item does
  // not already hold it. True when appended.
  static bool append_verdict(std::string& item, std::string_view verdict);

 private:
  std::unique_ptr<Advisor> make_job(const PlayerView& view, int samples, int precision, std::int64_t budget_ms) const;

  std::unique_ptr<Advisor> job_;
  std::string job_key_;
  std::string job_view_key_;  // the standard cache key of the job's view
  bool job_fine_ = false;
  Analysis shown_;
  std::unique_ptr<Advisor> pending_;
  std::string pending_key_;
  std::unordered_map<std::string, Analysis> cache_;
  std::deque<std::string> order_;  // cache keys, first inserted first
};

}  // namespace qm
