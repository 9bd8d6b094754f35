// The commands of quillmere-cli, callable without spawning the program: each takes the arguments
// after its command word and writes to the given streams. Exit codes: 0 success, 1 a file, hand
// or line was refused (or a write failed), 2 the command line itself was wrong.
#pragma once

#include <cstddef>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cli {

// verify FILE...: replays every hand file; one line per file in argument order,
// "FILE\tHAND-ID\tok" or "FILE\tHAND-ID\t" and the refusal message, FILE and HAND-ID escaped.
// HAND-ID is the id the file stores (so a tampered file shows the id it claims), else the one
// its deal gives. 1 when any file fails.
int run_verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// selfplay --seats N --hands K --seed S --out DIR [--depth 50|100|200] [--level 0-2] [--style 0-2]:
// K hands at one N-seat table, every seat played by the built-in bot, each completed hand written
// to DIR as a hand file ("FILE\tHAND-ID" per hand on out). A negative seed draws one at random
// and names it on err. The same seed gives the same deals and actions.
// With --model-seat M --service URL --model NAME [--wire chat|messages] seat M asks that service
// instead (key from QUILLMERE_API_KEY); a failed or refused decision ends the run with exit 1 and
// the reason, never with a decision made up in its place.
int run_selfplay(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// eval [CARD...]: "SCORE\tCATEGORY-NAME\tBEST-FIVE" for 5 to 7 cards (A♠, 10♥, As, Th, 10h).
// Without cards, one hand per line of `in` (blank lines skipped), a bad line (one longer than
// MAX_EVAL_LINE included, which is skipped unread) printing "error\t" and a message in its place;
// 1 at the end when any hand was bad, and 1 at once when `in` cannot be read.
inline constexpr std::size_t MAX_EVAL_LINE = 64 * 1024;
int run_eval(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The whole command line after the program name: picks the command and runs it. When writing to
// `out` failed (a full disk, a closed pipe) it says so on `err` and gives 1.
int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// `text` for one field of a tab-separated output line: a backslash, a control character (C0, DEL,
// C1) or a byte that is not part of valid UTF-8 becomes an escape (\\, \t, \n, \r, \xHH, \uHHHH),
// so a value can neither end the line nor add a column, and the printed text is unambiguous.
std::string escaped(std::string_view text);

// The model service's key: the environment variable QUILLMERE_API_KEY (a command line is visible
// to other users of the machine), empty when unset.
std::string api_key();

}  // namespace qm::cli
