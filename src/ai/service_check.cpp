#include "ai/service_check.h"

#include "ai/catalog.h"
#include "ai/config.h"
#include "ai/protocol.h"

namespace qm::ai::ServiceCheck {

using nlohmann::json;

namespace {

std::string error_of(const json& result) {
  const auto it = result.find("error");
  if (it == result.end()) return "";
  return it->is_string() ? it->get<std::string>() : std::string("服务响应格式无法识别，请重试或更换模型");
}

}  // namespace

std::vector<Message> test_messages() {
  return {{"system", "Return only a JSON object: {\"ok\":true}"}, {"user", "Connection test, no game data."}};
}

bool test_passed(const json& result) {
  if (!error_of(result).empty()) return false;
  const auto content = result.find("content");
  if (content == result.end() || !content->is_string()) return false;
  const Protocol::ObjectReply reply = Protocol::object(content->get_ref<const std::string&>());
  return reply.ok() && reply.value.contains("ok") && reply.value["ok"] == json(true);
}

std::string test_status(const json& result) {
  if (std::string error = error_of(result); !error.empty()) return error;
  return test_passed(result) ? "连接成功，模型可用。保存后到“电脑对手”启用。"
                             : "服务已响应，但未通过回复检查；请重试或选择其他模型。";
}

std::string list_status(const json& result, std::string_view address) {
  if (std::string error = error_of(result); !error.empty()) {
    const int status =
        result.contains("status") && result["status"].is_number_integer() ? result["status"].get<int>() : 0;
    const bool refused = status == 401 || status == 403 || status == 429;
    if (!refused && Config::base_endpoint(address).ok()) error += "；服务不提供列表时可手动填写模型。";
    return error;
  }
  const auto models = result.find("models");
  const std::size_t listed = models != result.end() && models->is_array() ? models->size() : 0;
  std::string status = listed > 0 ? "已获取 " + std::to_string(listed) + " 个可选模型。可以直接保存，或先测试所选模型。"
                                  : std::string("没有找到适用的对话模型，可手动填写模型 ID。");
  const auto skipped = result.find("skipped");
  if (skipped != result.end() && skipped->is_number_integer() && skipped->get<long long>() > 0) {
    status += "\n已隐藏 " + std::to_string(skipped->get<long long>()) + " 个不适用的模型。";
  }
  return status;
}

}  // namespace qm::ai::ServiceCheck
