#include "cli/models_command.h"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "cli/commands.h"
#include "ai/service_check.h"

#if QM_HAVE_MODEL_CLIENT
#include "cli/client_loop.h"
#endif

namespace qm::cli {

namespace {

using nlohmann::json;

constexpr std::string_view MODELS_USAGE = "用法：quillmere-cli models --service 地址 [--wire chat|messages]\n";
constexpr std::string_view TEST_USAGE =
    "用法：quillmere-cli service-test --service 地址 --model 模型 [--wire chat|messages]\n";

// --service URL, --model NAME (only where allowed), --wire chat|messages; each at most once.
bool parse(const std::vector<std::string>& args, bool with_model, ai::ServiceSettings& service) {
  bool have_service = false;
  bool have_model = false;
  bool have_wire = false;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::string& name = args[i];
    const std::string& value = args[i + 1];
    if (name == "--service" && !have_service) {
      service.endpoint = value;
      have_service = true;
    } else if (name == "--model" && with_model && !have_model) {
      service.model = value;
      have_model = true;
    } else if (name == "--wire" && !have_wire && (value == "chat" || value == "messages")) {
      service.api = value;
      have_wire = true;
    } else {
      return false;
    }
  }
  return have_service && (!with_model || have_model);
}

#if QM_HAVE_MODEL_CLIENT

// Runs one task on a client of its own and returns its result.
template <typename Start>
json run_task(Start&& start) {
  ensure_application();
  ai::Client client;
  return wait_for_task(client, std::forward<Start>(start));
}

#else

constexpr std::string_view NOT_BUILT = "此版本未包含模型服务功能（构建时未启用 Qt Network）\n";

#endif

}  // namespace

int run_models(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ai::ServiceSettings service;
  if (!parse(args, false, service)) {
    err << MODELS_USAGE;
    return 2;
  }
#if QM_HAVE_MODEL_CLIENT
  const std::string key = api_key();
  const json result = run_task([&](ai::Client& client) { client.list_models(service, key); });
  const std::string status = ai::ServiceCheck::list_status(result, service.endpoint);
  if (result.contains("error")) {
    err << status << '\n';
    return 1;
  }
  for (const json& model : result.value("models", json::array())) {
    out << model.value("id", "") << '\t' << model.value("api", "") << '\t' << model.value("name", "") << '\n';
  }
  err << status << '\n';
  return 0;
#else
  (void)out;
  err << NOT_BUILT;
  return 1;
#endif
}

int run_service_test(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ai::ServiceSettings service;
  if (!parse(args, true, service)) {
    err << TEST_USAGE;
    return 2;
  }
#if QM_HAVE_MODEL_CLIENT
  const std::string key = api_key();
  const json result =
      run_task([&](ai::Client& client) { client.send(service, key, ai::ServiceCheck::test_messages()); });
  const std::string status = ai::ServiceCheck::test_status(result);
  if (!ai::ServiceCheck::test_passed(result)) {
    err << status << '\n';
    return 1;
  }
  out << status << '\n';
  return 0;
#else
  (void)out;
  err << NOT_BUILT;
  return 1;
#endif
}

}  // namespace qm::cli
