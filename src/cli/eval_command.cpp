// eval: the evaluator from the command line, one hand per argument list or per input line.
#include <limits>
#include <set>
#include <string_view>

#include "cli/commands.h"
#include "poker/evaluator.h"

namespace qm::cli {

namespace {

// Cards are separated by blanks or commas; a trailing carriage return (Windows input) is a blank.
std::vector<std::string_view> tokens(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r,", at);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(line.find_first_of(" \t\r,", start), line.size());
    out.push_back(line.substr(start, end - start));
    at = end;
  }
  return out;
}

// The output line for one hand, or "error\t" and the reason; `ok` tells which.
std::string evaluate_line(const std::vector<std::string_view>& words, bool& ok) {
  ok = false;
  std::vector<Card> cards;
  std::set<Card> seen;
  for (std::string_view word : words) {
    const Card card = parse_card(word);
    if (card < 0) return "error\t无法识别的牌：" + escaped(word);
    if (!seen.insert(card).second) return "error\t重复的牌：" + card_text(card);
    cards.push_back(card);
  }
  if (cards.size() < 5 || cards.size() > 7) {
    return "error\t需要 5 到 7 张牌，实际 " + std::to_string(cards.size()) + " 张";
  }
  const Evaluation evaluation = Evaluator::evaluate(cards);
  if (evaluation.empty()) return "error\t无法评估这手牌";
  ok = true;
  return std::to_string(evaluation.score) + '\t' + evaluation.name + '\t' + cards_text(evaluation.cards);
}

enum class LineRead { Line, TooLong, End, Failed };

// The next line of `in` without its newline, read one character at a time up to MAX_EVAL_LINE; a
// longer line is skipped to its end without being kept, so no input can make the command hold
// more than that. Failed when the stream itself reports an error (a directory, a closed descriptor).
LineRead next_line(std::istream& in, std::string& line) {
  line.clear();
  char c = 0;
  while (in.get(c)) {
    if (c == '\n') return LineRead::Line;
    if (line.size() == MAX_EVAL_LINE) {
      in.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      return in.bad() ? LineRead::Failed : LineRead::TooLong;
    }
    line.push_back(c);
  }
  if (in.bad()) return LineRead::Failed;
  return line.empty() ? LineRead::End : LineRead::Line;
}

}  // namespace

int run_eval(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  bool ok = true;
  if (!args.empty()) {
    std::vector<std::string_view> words;
    for (const std::string& arg : args) {
      for (std::string_view word : tokens(arg)) words.push_back(word);
    }
    out << evaluate_line(words, ok) << '\n';
    return ok ? 0 : 1;
  }
  int code = 0;
  std::string line;
  for (LineRead read; (read = next_line(in, line)) != LineRead::End;) {
    if (read == LineRead::Failed) {
      err << "无法读取标准输入\n";
      return 1;
    }
    if (read == LineRead::TooLong) {
      out << "error\t输入行超过 64 KiB\n";
      code = 1;
      continue;
    }
    const std::vector<std::string_view> words = tokens(line);
    if (words.empty()) continue;
    out << evaluate_line(words, ok) << '\n';
    if (!ok) code = 1;
  }
  return code;
}

}  // namespace qm::cli
