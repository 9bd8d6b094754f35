// ServiceCheck: what the services settings show after fetching a model list and after testing a
// model, as plain functions of the model client's result, so the settings page and the command
// line word them the same way.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/wire.h"

namespace qm::ai::ServiceCheck {

// The two messages of a connection test. They carry no game data.
std::vector<Message> test_messages();

// The status after a connection test: the client's error unchanged; else whether the reply is a
// JSON object (optionally inside a ``` or ```json fence, nothing around it) with "ok" true.
std::string test_status(const nlohmann::json& result);
bool test_passed(const nlohmann::json& result);

// The status after a model-list request for `address`. An error gains the manual-entry hint
// unless the service refused the key or the rate (401, 403, 429) or the address itself is invalid.
// A list names its size, or that it holds no chat model, and how many entries were hidden.
std::string list_status(const nlohmann::json& result, std::string_view address);

}  // namespace qm::ai::ServiceCheck
