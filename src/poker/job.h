// Job: a long computation cut into bounded slices, so one thread can keep drawing frames while it
// runs. A screen owns its job, calls run_for once per frame with that frame's budget and reads the
// job's result once done() holds. Dropping the object cancels the work; nothing else is held.
// Guarantees: step() does a bounded amount of work (a few hundred microseconds at most on a
// desktop), and a job's result does not depend on how its steps were spread over frames.
#pragma once

#include <cstdint>
#include <functional>

namespace qm {

// Monotonic microseconds; the app passes a steady clock, tests a fake one.
using MicroClock = std::function<std::int64_t()>;

// A long computation cut into bounded slices. Dropping the object cancels it.
class Job {
 public:
  virtual ~Job() = default;
  // One bounded slice of work (a few hundred microseconds at most on this machine). A no-op once done.
  virtual void step() = 0;
  virtual bool done() const = 0;

  // A job with a wall-clock budget of its own (the advisor's river solve) may end early: it is
  // then done() and timed_out(). resume() grants a fresh budget of the same length from now and
  // the work continues where it stopped; for other jobs both do nothing.
  virtual bool timed_out() const { return false; }
  virtual void resume() {}

 protected:
  Job() = default;
  Job(const Job&) = default;
  Job(Job&&) = default;
  Job& operator=(const Job&) = default;
  Job& operator=(Job&&) = default;
};

// Runs step() until the job is done or budget_us has passed by clock (checked after each step);
// at least one step when not done and budget_us > 0. Returns the number of steps run. An empty
// clock means steady_micros.
int run_for(Job& job, std::int64_t budget_us, const MicroClock& clock);

// std::chrono::steady_clock in microseconds.
std::int64_t steady_micros();

}  // namespace qm
