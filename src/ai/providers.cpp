#include "ai/providers.h"

#include "ai/text.h"

namespace qm::ai::Providers {

int identify(std::string_view address) {
  std::string_view url = text::strip(address);
  if (text::ends_with(url, "/")) url.remove_suffix(1);
  for (const std::string_view route : {"/chat/completions", "/models", "/messages", "/responses"}) {
    if (text::ends_with(url, route)) url.remove_suffix(route.size());
  }
  for (int number = DEEPSEEK; number <= COMMANDCODE; ++number) {
    const std::string_view base = PRESETS[number].endpoint;
    if (url == base) return number;
    if (number == DEEPSEEK && url == std::string(base) + "/v1") return number;
  }
  if (url == COMMANDCODE_ORIGIN || url == std::string(COMMANDCODE_ORIGIN) + "/v1") return COMMANDCODE;
  if (url == OPENAI_ORIGIN) return OPENAI;
  return CUSTOM;
}

std::string origin(std::string_view address) {
  const std::string_view url = text::strip(address);
  // The first three pieces of a split at "/" (scheme, the empty piece, host), joined again.
  std::size_t end = 0;
  for (int piece = 0; piece < 3; ++piece) {
    end = url.find('/', end);
    if (end == std::string_view::npos) return text::lower(url);
    if (piece < 2) ++end;
  }
  return text::lower(url.substr(0, end));
}

std::string wire(const ServiceSettings& service) {
  if (service.api == "messages") return "messages";
  if (identify(service.endpoint) == COMMANDCODE && text::contains(text::lower(service.model), "claude")) {
    return "messages";
  }
  return "chat";
}

WireOptions options(const ServiceSettings& service) {
  const int provider = identify(service.endpoint);
  std::string model = text::lower(service.model);
  if (const std::size_t slash = model.rfind('/'); slash != std::string::npos) model.erase(0, slash + 1);
  const bool commandcode = provider == COMMANDCODE;
  const bool modern =
      provider == OPENAI || (commandcode && (text::starts_with(model, "gpt-") || text::starts_with(model, "o1") ||
                                             text::starts_with(model, "o3") || text::starts_with(model, "o4")));
  const bool deepseek_like = provider == DEEPSEEK || (commandcode && text::starts_with(model, "deepseek-v4"));
  WireOptions out;
  out.token_key = modern ? "max_completion_tokens" : "max_tokens";
  out.json = deepseek_like;
  out.thinking = deepseek_like;
  return out;
}

}  // namespace qm::ai::Providers
