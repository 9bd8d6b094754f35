#include "poker/review_analysis.h"

#include <utility>

#include "poker/decision_feedback.h"
#include "poker/training_store.h"

namespace qm {

std::string ReviewAnalysis::fine_key(std::string_view key) {
  std::string out(key);
  out += FINE_SUFFIX;
  return out;
}

bool ReviewAnalysis::hero_turn(const PlayerView& view) {
  return view.actor == 0 && !view.legal.empty() && view.phase != Phase::Complete;
}

std::unique_ptr<Advisor> ReviewAnalysis::make_job(const PlayerView& view, int samples, int precision,
                                                  std::int64_t budget_ms) const {
  auto job = std::make_unique<Advisor>(view, samples, true, precision);
  job->set_solver_budget_ms(budget_ms);
  job->set_clock(clock);
  return job;
}

ReviewAnalysis::Start ReviewAnalysis::analyze(const PlayerView& view) {
  if (job_ || !hero_turn(view)) return Start::Refused;
  const std::string key = Advisor::cache_key(view);
  if (const Analysis* found = cached(key)) {
    shown_ = *found;
    return Start::Cached;
  }
  job_ = make_job(view, STANDARD_SAMPLES, 0, SOLVER_BUDGET_MS);
  job_key_ = key;
  job_view_key_ = key;
  job_fine_ = false;
  shown_ = Analysis();
  return Start::Started;
}

ReviewAnalysis::Start ReviewAnalysis::refine(const PlayerView& view) {
  if (job_ || !hero_turn(view)) return Start::Refused;
  const std::string key = Advisor::cache_key(view);
  const std::string fine = fine_key(key);
  job_key_ = fine;
  job_view_key_ = key;
  job_fine_ = true;
  if (pending_for(key)) {
    // The same solver goes on where it stopped, with a fresh budget from now.
    job_ = std::move(pending_);
    pending_key_.clear();
    job_->set_clock(clock);
    job_->resume();
    shown_ = Analysis();
    return Start::Resumed;
  }
  if (const Analysis* found = cached(fine)) {
    shown_ = *found;
    return Start::Cached;
  }
  job_ = make_job(view, FINE_SAMPLES, FINE_PRECISION, FINE_BUDGET_MS);
  shown_ = Analysis();
  return Start::Started;
}

bool ReviewAnalysis::process(std::int64_t budget_us) {
  if (!job_) return false;
  const std::int64_t start = clock();
  do {
    job_->step(BATCH);
  } while (!job_->done() && clock() - start < budget_us);
  if (!job_->done()) return false;

  shown_ = job_->result();
  const bool partial = job_->timed_out();
  if (job_fine_) {
    // The slot belongs to the last fine job to finish: this one when it can go on, else none.
    if (partial) {
      pending_ = std::move(job_);
      pending_key_ = job_view_key_;
    } else {
      pending_.reset();
      pending_key_.clear();
    }
  }
  // A fine result cut short by its budget is not final: it is kept only as the pending job.
  if (!(job_fine_ && partial)) store(job_key_, shown_);
  job_.reset();
  return true;
}

void ReviewAnalysis::drop() { job_.reset(); }

void ReviewAnalysis::clear() {
  drop();
  shown_ = Analysis();
}

bool ReviewAnalysis::show_cached(const PlayerView& view) {
  shown_ = Analysis();
  if (!hero_turn(view)) return false;
  if (const Analysis* found = cached(Advisor::cache_key(view))) {
    shown_ = *found;
    return true;
  }
  return false;
}

const Analysis* ReviewAnalysis::cached(const std::string& key) const {
  const auto found = cache_.find(key);
  return found == cache_.end() ? nullptr : &found->second;
}

void ReviewAnalysis::store(const std::string& key, const Analysis& analysis) {
  const auto found = cache_.find(key);
  if (found != cache_.end()) {
    found->second = analysis;
    return;
  }
  while (cache_.size() >= CACHE_LIMIT && !order_.empty()) {
    cache_.erase(order_.front());
    order_.pop_front();
  }
  cache_.emplace(key, analysis);
  order_.push_back(key);
}

std::optional<ReviewAnalysis::Taken> ReviewAnalysis::taken_action(const History::ReplayResult& replay,
                                                                   std::size_t frame) {
  for (std::size_t i = frame + 1; i < replay.frames.size(); ++i) {
    const History::Frame& f = replay.frames[i];
    if (f.decision) break;
    if (f.event.kind == EventKind::Action && f.event.seat == 0) {
      return Taken{f.event.action, f.event.action == "raise" ? f.event.to : 0};
    }
  }
  return std::nullopt;
}

bool ReviewAnalysis::append_verdict(std::string& item, std::string_view verdict) {
  if (verdict != "边缘决策" && verdict != "不同选择") return false;
  const std::string suffix = " · " + std::string(verdict);
  if (item.find(suffix) != std::string::npos) return false;
  item += suffix;
  return true;
}

std::vector<ReviewAnalysis::Verdict> ReviewAnalysis::record_verdicts(
    const std::vector<Practice::DecisionPoint>& points, const History::ReplayResult& replay, std::size_t frame,
    const Analysis& analysis, bool bb, TrainingStore* store, const std::string& hand_id,
    std::vector<std::string>& items) {
  std::vector<Verdict> out;
  if (analysis.empty || !analysis.error.empty()) return out;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const Practice::DecisionPoint& point = points[k];
    if (point.frame != static_cast<int>(frame)) continue;
    const std::optional<Taken> taken = taken_action(replay, frame);
    if (!taken) continue;
    const Comparison comparison = Feedback::compare(point.view, analysis, taken->action, taken->amount, bb);
    if (store) {
      store->remember_decision(hand_id, point.point, point.topic, comparison.label, comparison.scored,
                               comparison.text);
    }
    if (k < items.size()) append_verdict(items[k], comparison.label);
    out.push_back({point.point, comparison.label, comparison.scored, comparison.text});
  }
  return out;
}

}  // namespace qm
