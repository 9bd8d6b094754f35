#include "ai/client.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include "ai/catalog.h"
#include "ai/text.h"
#include "ai/trace_log.h"
#include "poker/store_io.h"

namespace qm::ai {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// The three tables every instance shares for the whole run. Both caches are emptied when full
// rather than evicted one by one.
constexpr std::size_t CACHE_ENTRIES = 64;

struct Shared {
  std::map<std::string, WireOptions> compatibility;
  std::map<std::string, int> limits;
  std::vector<std::pair<std::string, UsageRecord>> usage;
};

Shared& shared() {
  static Shared tables;
  return tables;
}

UsageRecord& usage_record(const std::string& key) {
  auto& usage = shared().usage;
  const auto it = std::find_if(usage.begin(), usage.end(), [&](const auto& entry) { return entry.first == key; });
  if (it != usage.end()) return it->second;
  return usage.emplace_back(key, UsageRecord{}).second;
}

template <typename Map, typename Value>
void remember(Map& cache, const std::string& key, const Value& value) {
  if (cache.size() >= CACHE_ENTRIES && cache.find(key) == cache.end()) cache.clear();
  cache[key] = value;
}

unsigned long long next_instance() {
  static std::atomic<unsigned long long> counter{0};
  return ++counter;
}

double wall_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Failures of the connection itself, as opposed to an HTTP reply that carries an error status
// (which Qt also reports as an error code, with the status and body still readable).
bool is_transport_failure(QNetworkReply::NetworkError error, int status) {
  if (error == QNetworkReply::NoError) return false;
  if (status <= 0) return true;
  if (error < QNetworkReply::ContentAccessDenied) return true;  // connection, TLS and proxy failures
  return error == QNetworkReply::ProtocolUnknownError || error == QNetworkReply::ProtocolFailure;
}

constexpr const char* TIMED_OUT = "连接超时，请重试或本地接管";
constexpr const char* CONNECTION_FAILED = "连接失败，请检查网络、证书或服务响应";
constexpr const char* NOT_STARTED = "无法连接，请检查服务地址与网络";

}  // namespace

Client::Client(QObject* parent)
    : QObject(parent), network_(new QNetworkAccessManager(this)), instance_(next_instance()) {
  network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
  deadline_.setSingleShot(true);
  deadline_.setTimerType(Qt::PreciseTimer);  // a coarse timer may fire up to 5% early
  connect(&deadline_, &QTimer::timeout, this, [this] {
    if (busy_ && reply_ != nullptr) transport_failed(QNetworkReply::TimeoutError, true);
  });
}

Client::~Client() { reset(); }

const std::vector<std::pair<std::string, UsageRecord>>& Client::usage() { return shared().usage; }

void Client::remember_options(std::string_view base, std::string_view model, std::string_view wire,
                              std::string_view key, const WireOptions& options) {
  remember(shared().compatibility, Wire::cache_key(base, model, wire, key), options);
}

int Client::time_limit_ms(const ServiceSettings& service, bool listing) const {
  if (time_limit_override_ > 0) return time_limit_override_;
  const int seconds = listing ? std::min(LIST_TIMEOUT_SECONDS, service.timeout) : service.timeout;
  return std::max(1, seconds) * 1000;
}

void Client::send(const ServiceSettings& service, const std::string& key, const std::vector<Message>& messages,
                  int maximum_requests, const ordered_json& context) {
  start(service, key, messages, maximum_requests, context, false);
}

void Client::list_models(const ServiceSettings& service, const std::string& key) {
  start(service, key, {}, 1, ordered_json::object(), true);
}

void Client::start(const ServiceSettings& raw_service, const std::string& key, const std::vector<Message>& messages,
                   int maximum_requests, const ordered_json& context, bool listing) {
  // 1.
  cancel(true);
  const ServiceSettings service = Config::service(raw_service);
  // 2.-4. The start checks finish at once.
  const Endpoint base = Config::base_endpoint(service.endpoint);
  if (!base.ok()) {
    emit finished(json{{"error", base.error}});
    return;
  }
  if (!listing) {
    if (std::string problem = Config::validate(service); !problem.empty()) {
      emit finished(json{{"error", problem}});
      return;
    }
  }
  if (key.find_first_of("\r\n") != std::string::npos) {
    emit finished(json{{"error", "密钥格式无效"}});
    return;
  }
  // 5. The task.
  Task task;
  task.base = base.url;
  task.service = service;
  task.key = std::string(text::strip(key));
  task.raw_key = key;
  task.messages = messages;
  task.listing = listing;
  task.wire = Providers::wire(service);
  task.cache_key = Wire::cache_key(task.base, service.model, task.wire, key);
  Shared& tables = shared();
  const auto known = tables.compatibility.find(task.cache_key);
  task.options = known != tables.compatibility.end() ? known->second : Providers::options(service);
  const auto limit = tables.limits.find(task.cache_key);
  task.limit = limit != tables.limits.end() ? limit->second : Wire::DEFAULT_LIMIT;
  task.context = context.is_object() ? context : ordered_json::object();
  task.usage_key = task.base + " | " + service.model;
  if (!listing) usage_record(task.usage_key);
  task_ = std::move(task);
  has_task_ = true;
  attempt_ = 0;
  cap_ = std::clamp(maximum_requests, 1, MAX_REQUESTS);
  task_clock_.start();
  // 6.
  issue();
}

void Client::issue() {
  // 1. A fresh request, bound to a new serial.
  drop_reply();
  const quint64 serial = ++serial_;
  // 2.-6. Deadline, cap, headers, route and body.
  const bool listing = task_.listing;
  body_cap_ = listing ? Wire::LIST_BYTES : Wire::CHAT_BYTES;
  const std::string url = Wire::route(task_.base, task_.wire, listing);
  const QUrl address(QString::fromStdString(url), QUrl::StrictMode);
  QNetworkRequest request(address);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : Wire::headers(task_.key, task_.wire, listing)) {
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  ordered_json body;
  if (!listing) body = Wire::body(task_.wire, task_.service.model, task_.messages, task_.limit, task_.options);
  // 7. The pending trace record.
  busy_ = true;
  attempt_clock_.start();
  if (!listing) {
    entry_ = ordered_json{{"id", std::to_string(instance_) + ":" + std::to_string(serial)},
                          {"context", task_.context},
                          {"model", task_.service.model},
                          {"url", url},
                          {"request", body},
                          {"attempt", attempt_ + 1},
                          {"limit", task_.limit},
                          {"state", "pending"},
                          {"started", wall_seconds()}};
    ++usage_record(task_.usage_key).requests;
    emit exchange(Trace::redact(entry_, secrets()));
    if (serial != serial_) return;  // a receiver cancelled or replaced the task
  }
  // 8. Hand it to the transport.
  const QString scheme = address.scheme();
  if (!address.isValid() || address.host().isEmpty() || (scheme != "https" && scheme != "http")) {
    finish(json{{"error", NOT_STARTED}});
    return;
  }
  reply_ = listing ? network_->get(request) : network_->post(request, QByteArray::fromStdString(compact(body)));
  if (reply_ == nullptr) {
    finish(json{{"error", NOT_STARTED}});
    return;
  }
  reply_->setReadBufferSize(body_cap_ + 1);
  connect(reply_, &QNetworkReply::readyRead, this, [this, serial] { read_body(serial); });
  connect(reply_, &QNetworkReply::metaDataChanged, this, [this, serial] {
    if (serial != serial_ || reply_ == nullptr) return;
    bool known = false;
    const qlonglong length = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && length > body_cap_) transport_failed(QNetworkReply::UnknownContentError, false);
  });
  connect(reply_, &QNetworkReply::finished, this, [this, serial] { completed(serial); });
  deadline_.start(time_limit_ms(task_.service, listing));
  emit request_issued();
}

void Client::read_body(quint64 serial) {
  if (serial != serial_ || !busy_ || reply_ == nullptr) return;
  body_ += reply_->read(body_cap_ + 1 - body_.size());
  if (body_.size() > body_cap_) transport_failed(QNetworkReply::UnknownContentError, false);
}

void Client::completed(quint64 serial) {
  if (serial != serial_ || !busy_ || reply_ == nullptr) return;
  deadline_.stop();
  body_ += reply_->read(body_cap_ + 1 - body_.size());
  if (body_.size() > body_cap_ || reply_->bytesAvailable() > 0) {
    transport_failed(QNetworkReply::UnknownContentError, false);
    return;
  }
  const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QNetworkReply::NetworkError error = reply_->error();
  if (is_transport_failure(error, status)) {
    transport_failed(error, error == QNetworkReply::TimeoutError);
    return;
  }
  reply_->deleteLater();
  reply_ = nullptr;
  handle_reply(status);
}

void Client::transport_failed(int code, bool timed_out) {
  const int status = reply_ != nullptr ? reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
  drop_reply();
  if (!entry_.is_null()) entry_["transport_result"] = code;
  finish(json{{"error", timed_out ? TIMED_OUT : CONNECTION_FAILED}, {"transport_result", code}, {"status", status}});
}

void Client::handle_reply(int status) {
  // 2. Nothing counts as parsed unless the body is valid UTF-8 JSON.
  const json parsed = Wire::decode(std::string_view(body_.constData(), static_cast<std::size_t>(body_.size())));
  body_.clear();
  const bool usable = !parsed.is_discarded();
  // 3. An error status, unless a rejected parameter can be left out.
  if (status < 200 || status > 299) {
    if (!task_.listing && task_.wire == "chat" && usable && attempt_ + 1 < cap_ &&
        Wire::adapt(parsed, status, task_.options, task_.token_key_switched)) {
      const ordered_json ended =
          close_entry({{"state", "retrying"}, {"http_status", status}, {"error", "服务拒绝参数，自动调整兼容格式"}});
      const quint64 serial = serial_;
      if (!ended.is_null()) emit exchange(ended);
      if (serial != serial_) return;
      ++attempt_;
      issue();
      return;
    }
    finish(json{{"error", Wire::status_message(status)}, {"status", status}});
    return;
  }
  // 4. A model list.
  if (task_.listing) {
    static const json unreadable;
    const ModelList list = Catalog::parse(usable ? parsed : unreadable);
    if (!list.ok()) {
      finish(json{{"error", list.error}, {"status", status}});
      return;
    }
    finish(json{{"models", to_json_value(list.models)}, {"skipped", list.skipped}, {"status", status}});
    return;
  }
  // 5.-8. A chat reply.
  if (!parsed.is_object()) {
    finish(json{{"error", "服务响应格式无法识别，请重试或更换模型"}, {"status", status}});
    return;
  }
  const Wire::Reply reply = Wire::read(parsed, task_.wire);
  if (!reply.error.empty()) {
    finish(json{{"error", reply.error}, {"status", status}});
    return;
  }
  const json reported = Wire::usage(parsed);
  // 9. A cut-off reply: one retry with the larger limit while the cap allows it.
  if (reply.finish_reason == "length" || reply.finish_reason == "max_tokens") {
    if (!task_.length_retried && task_.limit < Wire::LENGTH_LIMIT && attempt_ + 1 < cap_) {
      if (const auto total = reported.find("total_tokens"); total != reported.end()) {
        UsageRecord& record = usage_record(task_.usage_key);
        record.tokens += total->get<long long>();
        ++record.usage_reports;
      }
      const ordered_json ended = close_entry(
          {{"state", "retrying"},
           {"response", reply.content},
           {"finish_reason", reply.finish_reason},
           {"usage", reported},
           {"http_status", status},
           {"error", "单次生成长度不足，自动扩大至 " + std::to_string(Wire::LENGTH_LIMIT) + " tokens 重试一次"}});
      const quint64 serial = serial_;
      if (!ended.is_null()) emit exchange(ended);
      if (serial != serial_) return;
      task_.length_retried = true;
      task_.limit = Wire::LENGTH_LIMIT;
      ++attempt_;
      issue();
      return;
    }
    finish(json{{"error", Wire::length_message(task_.limit)},
                {"finish_reason", reply.finish_reason},
                {"usage", reported},
                {"status", status},
                {"content", reply.content}});
    return;
  }
  // 10.
  if (text::strip(reply.content).empty()) {
    finish(json{{"error", "模型未返回可用回复，请重试或选择其他模型"},
                {"usage", reported},
                {"finish_reason", reply.finish_reason},
                {"status", status}});
    return;
  }
  // 11. What worked is what later tasks for this service, model, wire and key start with.
  Shared& tables = shared();
  remember(tables.compatibility, task_.cache_key, task_.options);
  remember(tables.limits, task_.cache_key, task_.limit);
  finish(json{
      {"content", reply.content}, {"usage", reported}, {"finish_reason", reply.finish_reason}, {"status", status}});
}

void Client::finish(json result) {
  const bool chat = has_task_ && !task_.listing;
  if (!entry_.is_null()) result["trace_id"] = entry_["id"];
  const auto field = [&](const char* key, json fallback) {
    const auto it = result.find(key);
    return it != result.end() ? *it : fallback;
  };
  const bool failed = result.contains("error");
  const ordered_json ended = close_entry({{"state", failed ? "error" : "complete"},
                                          {"error", field("error", "")},
                                          {"response", field("content", "")},
                                          {"usage", field("usage", json::object())},
                                          {"finish_reason", field("finish_reason", "")},
                                          {"http_status", field("status", 0)}});
  if (chat) {
    const long long elapsed = task_clock_.elapsed();
    result["elapsed_ms"] = elapsed;
    UsageRecord& record = usage_record(task_.usage_key);
    ++record.completed;
    if (failed) ++record.errors;
    record.milliseconds += elapsed;
    if (const auto usage = result.find("usage"); usage != result.end() && usage->is_object()) {
      if (const auto total = usage->find("total_tokens");
          total != usage->end() && Store::is_integer(*total, 0, 100000000)) {
        record.tokens += Store::integer_value(*total);
        ++record.usage_reports;
      }
    }
  }
  // The task is over before anyone hears of it, so receivers may start the next one.
  reset();
  if (!ended.is_null()) emit exchange(ended);
  emit finished(result);
}

ordered_json Client::close_entry(ordered_json fields) {
  if (entry_.is_null()) return nullptr;
  ordered_json entry = std::move(entry_);
  entry_ = nullptr;
  for (auto& [name, value] : fields.items()) entry[name] = std::move(value);
  entry["elapsed_ms"] = attempt_clock_.elapsed();
  return Trace::redact(entry, secrets());
}

std::vector<std::string> Client::secrets() const {
  std::vector<std::string> out;
  if (!task_.key.empty()) out.push_back(task_.key);
  if (task_.raw_key != task_.key && !task_.raw_key.empty()) out.push_back(task_.raw_key);
  return out;
}

void Client::cancel(bool report) {
  ordered_json ended;
  if (report && busy_) ended = close_entry({{"state", "cancelled"}, {"error", "请求已取消；返回牌桌后可重新请求"}});
  reset();
  if (!ended.is_null()) emit exchange(ended);
}

void Client::drop_reply() {
  deadline_.stop();
  body_.clear();
  if (reply_ == nullptr) return;
  QNetworkReply* reply = reply_;
  reply_ = nullptr;
  disconnect(reply, nullptr, this, nullptr);
  reply->abort();
  reply->deleteLater();
}

void Client::reset() {
  ++serial_;
  busy_ = false;
  drop_reply();
  entry_ = nullptr;
  has_task_ = false;
  task_ = Task{};
}

}  // namespace qm::ai
