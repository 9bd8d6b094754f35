// The commands of quillmere-cli, callable without spawning the program: each takes the arguments
// after its command word and writes to the given streams. Exit codes: 0 success, 1 a file, hand
// or line was refused (or a write failed), 2 the command line itself was wrong.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace qm::cli {

// verify FILE...: replays every hand file; one line per file in argument order,
// "FILE\tHAND-ID\tok" or "FILE\tHAND-ID\t" and the refusal message. 1 when any file fails.
int run_verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// selfplay --seats N --hands K --seed S --out DIR [--depth 50|100|200] [--level 0-2] [--style 0-2]:
// K hands at one N-seat table, every seat played by the built-in bot, each completed hand written
// to DIR as a hand file ("FILE\tHAND-ID" per hand on out). A negative seed draws one at random
// and names it on err. The same seed gives the same deals and actions.
int run_selfplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// eval [CARD...]: "SCORE\tCATEGORY-NAME\tBEST-FIVE" for 5 to 7 cards (A♠, 10♥, As, Th, 10h).
// Without cards, one hand per line of `in` (blank lines skipped), a bad line printing
// "error\t" and a message in its place; 1 at the end when any hand was bad.
int run_eval(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The whole command line after the program name: picks the command and runs it.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace qm::cli
