// `quillmere-cli advise FILE`: the advisor's analysis of every decision of seat 0 in a stored
// hand, one compact JSON line each: {"decision": N, "analysis": {...}}, N counting seat 0's
// decisions from 0. Default settings (1600 samples, solver on, no time budget), so the same
// file gives the same output on every run of one build.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qm::cli {

// args: the arguments after the command word, exactly one (the hand file).
// Returns 0 on success, 1 when the file cannot be read or replayed (the message goes to err),
// 2 on a usage error.
int run_advise(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qm::cli
