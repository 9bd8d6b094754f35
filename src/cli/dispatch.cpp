// Picks the command from the first word. A new command gets a row in commands() and a usage line.
#include <array>
#include <functional>
#include <string_view>

#include "cli/advise_command.h"
#include "cli/commands.h"
#include "cli/export_command.h"
#include "cli/models_command.h"

namespace qm::cli {

namespace {

constexpr std::string_view USAGE =
    "用法：\n"
    "  quillmere-cli verify 文件...\n"
    "  quillmere-cli selfplay --seats N --hands K --seed S --out 目录 [--depth 50|100|200] [--level 0-2] "
    "[--style 0-2]\n"
    "  quillmere-cli eval [牌...]\n"
    "  quillmere-cli advise 文件\n"
    "  quillmere-cli export --format pokerstars|phh 文件... [--out 目录]\n"
    "  quillmere-cli models --service 地址 [--wire chat|messages]（密钥取自环境变量 QUILLMERE_API_KEY）\n"
    "  quillmere-cli service-test --service 地址 --model 模型 [--wire chat|messages]\n";

using Command = std::function<int(const std::vector<std::string>&, std::istream&, std::ostream&, std::ostream&)>;

struct Entry {
  std::string_view name;
  Command command;
};

const std::array<Entry, 7>& commands() {
  static const std::array<Entry, 7> table = {{
      {"verify", [](const auto& args, auto&, auto& out, auto& err) { return run_verify(args, out, err); }},
      {"selfplay", [](const auto& args, auto&, auto& out, auto& err) { return run_selfplay(args, out, err); }},
      {"eval", [](const auto& args, auto& in, auto& out, auto& err) { return run_eval(args, in, out, err); }},
      {"advise", [](const auto& args, auto&, auto& out, auto& err) { return run_advise(args, out, err); }},
      {"export", [](const auto& args, auto&, auto& out, auto& err) { return run_export(args, out, err); }},
      {"models", [](const auto& args, auto&, auto& out, auto& err) { return run_models(args, out, err); }},
      {"service-test", [](const auto& args, auto&, auto& out, auto& err) { return run_service_test(args, out, err); }},
  }};
  return table;
}

}  // namespace

int run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    (args.empty() ? err : out) << USAGE;
    return args.empty() ? 2 : 0;
  }
  for (const Entry& entry : commands()) {
    if (entry.name == args[0]) return entry.command({args.begin() + 1, args.end()}, in, out, err);
  }
  err << "未知命令：" << args[0] << '\n' << USAGE;
  return 2;
}

}  // namespace qm::cli
