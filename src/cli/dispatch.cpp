// Picks the command from the first word. A new command gets a row in commands() and a usage line.
#include <array>
#include <cstdlib>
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
    "[--style 0-2] [--model-seat 座位 --service 地址 --model 模型 [--wire chat|messages]]\n"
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
  const auto command = [&]() -> int {
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
      (args.empty() ? err : out) << USAGE;
      return args.empty() ? 2 : 0;
    }
    for (const Entry& entry : commands()) {
      if (entry.name == args[0]) return entry.command({args.begin() + 1, args.end()}, in, out, err);
    }
    err << "未知命令：" << escaped(args[0]) << '\n' << USAGE;
    return 2;
  };
  const int code = command();
  // Output that never arrived (a full disk, a closed pipe) is a failure even when the command
  // itself went well; the flush brings out an error the buffer still hides.
  out.flush();
  if (!out) {
    err << "写入标准输出失败\n";
    return 1;
  }
  return code;
}

std::string api_key() {
  const char* value = std::getenv("QUILLMERE_API_KEY");
  return value != nullptr ? std::string(value) : std::string();
}

std::string escaped(std::string_view text) {
  constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  const auto hex_byte = [&](unsigned char byte) {
    out += "\\x";
    out += HEX[byte >> 4];
    out += HEX[byte & 0xF];
  };
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      switch (byte) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
          if (byte < 0x20 || byte == 0x7F) hex_byte(byte);
          else out += static_cast<char>(byte);
      }
      ++at;
      continue;
    }
    // A multi-byte sequence: the lead byte gives its length and the smallest code point it may
    // carry (anything below is an overlong form); surrogates and values past U+10FFFF are invalid.
    struct Lead {
      unsigned char mask, pattern;
      std::size_t length;
      char32_t minimum;
    };
    constexpr Lead LEADS[] = {{0xE0, 0xC0, 2, 0x80}, {0xF0, 0xE0, 3, 0x800}, {0xF8, 0xF0, 4, 0x10000}};
    std::size_t length = 0;
    char32_t code = 0, minimum = 0;
    for (const Lead& lead : LEADS) {
      if ((byte & lead.mask) == lead.pattern) {
        length = lead.length;
        code = byte & static_cast<unsigned char>(~lead.mask);
        minimum = lead.minimum;
        break;
      }
    }
    bool valid = length != 0 && at + length <= text.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      valid = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    valid = valid && code >= minimum && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
    if (!valid) {
      hex_byte(byte);  // this byte alone; what follows is read afresh
      ++at;
    } else if (code < 0xA0) {  // C1 control characters
      out += "\\u00";
      out += HEX[code >> 4];
      out += HEX[code & 0xF];
      at += length;
    } else {
      out.append(text.substr(at, length));
      at += length;
    }
  }
  return out;
}

}  // namespace qm::cli
