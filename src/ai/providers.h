// Providers: the six built-in service presets and the rules that depend on which provider an
// address belongs to: identification, the origin of an address, the wire a model speaks and the
// first guess of the request options. Pure functions over texts and service settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "ai/config.h"

namespace qm::ai {

struct ProviderPreset {
  std::string_view id;
  std::string_view label;
  std::string_view endpoint;  // full base URL; empty for the custom preset
  std::string_view model;     // default model, or empty
  std::string_view hint;
};

// Request options of a service: the field carrying the output-token limit, whether to ask for a
// JSON-object response, whether to ask the service to switch its thinking mode off.
struct WireOptions {
  std::string token_key = "max_tokens";
  bool json = false;
  bool thinking = false;

  bool operator==(const WireOptions&) const = default;
};

namespace Providers {

inline constexpr std::string_view DEEPSEEK_ORIGIN = "https://api.deepseek.com";
inline constexpr std::string_view OPENAI_ORIGIN = "https://api.openai.com";
inline constexpr std::string_view COMMANDCODE_ORIGIN = "https://api.commandcode.ai";

enum Number : int { CUSTOM = 0, DEEPSEEK = 1, OPENAI = 2, SILICONFLOW = 3, QWEN = 4, COMMANDCODE = 5 };

// Index = provider number.
inline constexpr std::array<ProviderPreset, 6> PRESETS = {{
    {"custom", "自定义兼容服务", "", "", "填写地址与密钥，自动获取模型；也支持粘贴完整请求地址。"},
    {"deepseek", "DeepSeek", "https://api.deepseek.com", "deepseek-flash", "填入 DeepSeek 密钥后自动获取模型。"},
    {"openai", "OpenAI", "https://api.openai.com/v1", "", "填入 API 密钥后获取账号可见模型，再测试所选模型。"},
    {"siliconflow", "硅基流动", "https://api.siliconflow.cn/v1", "", "填入硅基流动密钥后自动获取模型。"},
    {"qwen", "阿里云百炼 · 北京", "https://dashscope.aliyuncs.com/compatible-mode/v1", "qwen-plus",
     "使用对应地域的密钥；也可粘贴控制台的业务空间地址。"},
    {"commandcode", "CommandCode", "https://api.commandcode.ai/provider/v1", "",
     "填入 CommandCode API 密钥。模型与连接方式自动识别。"},
}};

// The provider number 0..5 of an address (a pasted request address counts as its base).
int identify(std::string_view address);
// Scheme, "//" and host of the stripped address, lower-cased ("https://host:port").
std::string origin(std::string_view address);
// "messages" for api "messages" or a Claude model on CommandCode, else "chat".
std::string wire(const ServiceSettings& service);
// First guess of the request options; the model client corrects it when a service objects.
WireOptions options(const ServiceSettings& service);

}  // namespace Providers
}  // namespace qm::ai
