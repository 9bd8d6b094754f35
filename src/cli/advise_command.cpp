#include "cli/advise_command.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "poker/advisor.h"
#include "poker/history.h"

namespace qm::cli {

int run_advise(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "用法：quillmere-cli advise 文件\n";
    return 2;
  }
  nlohmann::json read = History::read_record(args[0]);
  if (const auto it = read.find("error"); it != read.end()) {
    err << (it->is_string() ? it->get<std::string>() : std::string("记录格式损坏")) << '\n';
    return 1;
  }
  const auto record = read.find("record");
  if (record == read.end() || !record->is_object()) {
    err << "记录格式损坏\n";
    return 1;
  }
  const History::ReplayResult replay = History::replay(std::move(*record));
  if (!replay.ok()) {
    err << replay.error << '\n';
    return 1;
  }
  int decision = 0;
  for (std::size_t i = 0; i < replay.frames.size(); ++i) {
    const History::Frame& frame = replay.frames[i];
    if (!frame.decision || frame.event.seat != 0) continue;
    Advisor advisor(replay.view_at(i));
    while (!advisor.is_done()) advisor.step();
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["decision"] = decision++;
    line["analysis"] = to_json_value(advisor.result());
    out << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
  }
  return 0;
}

}  // namespace qm::cli
