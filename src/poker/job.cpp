#include "poker/job.h"

#include <chrono>

namespace qm {

int run_for(Job& job, std::int64_t budget_us, const MicroClock& clock) {
  if (budget_us <= 0 || job.done()) return 0;
  const auto now = [&clock] { return clock ? clock() : steady_micros(); };
  const std::int64_t start = now();
  int steps = 0;
  do {
    job.step();
    ++steps;
  } while (!job.done() && now() - start < budget_us);
  return steps;
}

std::int64_t steady_micros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace qm
