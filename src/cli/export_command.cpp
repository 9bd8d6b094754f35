// export: stored hands as text for trackers (PokerStars) and data sets (PHH).
#include "cli/export_command.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "poker/crypto.h"
#include "poker/hand_export.h"
#include "poker/history.h"
#include "poker/store_io.h"

namespace qm::cli {

namespace {

using nlohmann::json;

enum class Format { PokerStars, Phh };

struct Options {
  std::optional<Format> format;
  std::optional<std::filesystem::path> out;
  std::vector<std::string> files;
};

constexpr std::string_view USAGE = "用法：quillmere-cli export --format pokerstars|phh 文件... [--out 目录]\n";

// "" or the reason the command line is refused. Options may stand anywhere among the files.
std::string parse(const std::vector<std::string>& args, Options& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (word == "--format" || word == "--out") {
      if (i + 1 >= args.size()) return word + " 缺少取值";
      const std::string& value = args[++i];
      // A second --format or --out would silently win over the first; refuse it as the other commands do.
      if ((word == "--out" && options.out) || (word == "--format" && options.format)) return "重复的选项：" + word;
      if (word == "--out") {
        if (value.empty()) return "--out 需要一个目录";
        options.out = value;
      } else if (value == "pokerstars") {
        options.format = Format::PokerStars;
      } else if (value == "phh") {
        options.format = Format::Phh;
      } else {
        return "--format 必须是 pokerstars 或 phh";
      }
    } else if (word.starts_with("--")) {
      return "未知选项：" + word;
    } else {
      options.files.push_back(word);
    }
  }
  if (!options.format) return "需要 --format";
  if (options.files.empty()) return "需要至少一个牌局文件";
  return "";
}

// Where each exported hand goes under --out: the hand id names the file, and the texts already
// written this run (by digest) tell a repeat of the same hand from another hand of the same deal.
class Placement {
 public:
  Placement(std::filesystem::path directory, std::string extension)
      : directory_(std::move(directory)), extension_(std::move(extension)) {}

  std::filesystem::path place(const std::string& id, const std::string& text) {
    std::vector<std::string>& digests = written_[id];
    const std::string digest = sha256_hex(text);
    std::size_t index = 0;
    while (index < digests.size() && digests[index] != digest) ++index;
    if (index == digests.size()) digests.push_back(digest);
    const std::string suffix = index == 0 ? "" : "-" + std::to_string(index + 1);
    return directory_ / (id + suffix + extension_);
  }

 private:
  std::filesystem::path directory_;
  std::string extension_;
  std::map<std::string, std::vector<std::string>> written_;
};

// An exported text reaches DIR whole or not at all: it goes to a temporary file of its own beside
// the target, which is renamed over the target once written and closed. Unlike the app's stores
// it is not synced to the device: an export is a copy that can be made again, and syncing every
// one of thousands of small files would cost most of the run.
std::error_code write_export(const std::filesystem::path& target, const std::string& text) {
  const std::filesystem::path temporary = Store::temporary_path(target);
  std::error_code error;
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    file.close();
    if (!file) error = std::make_error_code(std::errc::io_error);
  }
  if (!error) std::filesystem::rename(temporary, target, error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  }
  return error;
}

}  // namespace

int run_export(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options options;
  if (const std::string refusal = parse(args, options); !refusal.empty()) {
    err << refusal << '\n' << USAGE;
    return 2;
  }
  const bool pokerstars = *options.format == Format::PokerStars;
  std::optional<Placement> placement;
  if (options.out) {
    std::error_code error;
    std::filesystem::create_directories(*options.out, error);
    if (error) {
      err << "无法创建目录：" << options.out->string() << "：" << error.message() << '\n';
      return 1;
    }
    placement.emplace(*options.out, pokerstars ? ".txt" : ".phh");
  }

  int code = 0;
  int exported = 0;
  for (const std::string& path : options.files) {
    json read = History::read_record(path);
    if (const auto error = read.find("error"); error != read.end()) {
      err << path << '\t' << History::hand_id(json::object()) << '\t'
          << (error->is_string() ? error->get<std::string>() : "记录格式损坏") << '\n';
      code = 1;
      continue;
    }
    auto record = std::make_shared<const json>(std::move(read["record"]));
    const std::string id = History::hand_id(*record);
    const History::ReplayResult replay = History::replay(record);
    if (!replay.ok()) {
      err << path << '\t' << id << '\t' << replay.error << '\n';
      code = 1;
      continue;
    }
    const std::string text = pokerstars ? hand_export::pokerstars(replay) : hand_export::phh(replay);
    if (placement) {
      const std::filesystem::path target = placement->place(id, text);
      if (const std::error_code error = write_export(target, text)) {
        err << "写入失败：" << target.string() << "：" << error.message() << '\n';
        code = 1;
        continue;
      }
      out << path << '\t' << id << '\t' << target.string() << '\n';
    } else if (pokerstars) {
      if (exported > 0) out << "\n\n";
      out << text;
    } else {
      if (exported > 0) out << '\n';
      out << '[' << exported + 1 << "]\n" << text;
    }
    ++exported;
  }
  return code;
}

}  // namespace qm::cli
