// Runs a command line through the dispatcher and keeps its exit code and both outputs.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace qm::cli::test {

struct Outcome {
  int code = 0;
  std::string out;
  std::string err;
};

inline Outcome run_line(const std::vector<std::string>& args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  Outcome result;
  result.code = run(args, in, out, err);
  result.out = out.str();
  result.err = err.str();
  return result;
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace qm::cli::test
