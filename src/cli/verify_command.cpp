// verify: the replay check over hand files, for scripts that audit a hands directory.
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "poker/history.h"

namespace qm::cli {

int run_verify(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << "用法：quillmere-cli verify 文件...\n";
    return 2;
  }
  int code = 0;
  for (const std::string& path : args) {
    nlohmann::json read = History::read_record(path);
    std::string id;
    std::string status;
    if (const auto error = read.find("error"); error != read.end()) {
      id = History::hand_id(nlohmann::json::object());  // the id's own "not yet checked" text
      status = error->is_string() ? error->get<std::string>() : "记录格式损坏";
    } else {
      const nlohmann::json& record = read["record"];
      // The id the file claims: when the deal does not give it back, the line shows what was
      // claimed beside the refusal, not the id of the edited deal.
      const auto stored = record.find("id");
      if (stored == record.end()) id = History::hand_id(record);
      else if (stored->is_string()) id = stored->get<std::string>();
      else id = stored->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      const std::string refusal = History::verify(record);
      status = refusal.empty() ? "ok" : refusal;
    }
    if (status != "ok") code = 1;
    out << escaped(path) << '\t' << escaped(id) << '\t' << escaped(status) << '\n';
  }
  return code;
}

}  // namespace qm::cli
