// Client: one conversation turn with a model service, or its model list, over HTTP on the UI
// thread. Each user owns an instance; an instance runs at most one task, and every task that is
// not cancelled ends with exactly one `finished`. The client adapts to services that reject an
// optional parameter, retries once with a larger output limit after a cut-off reply (never more
// than the request cap, at most 4 requests), keeps per-run usage statistics and emits a redacted
// record of every HTTP attempt for the exchange trace.
//
// Transport rules: redirects are never followed, TLS errors are never ignored, every attempt has a
// total deadline (not only an idle time-out), and a reply body past its cap is aborted while it is
// read. The key goes into the Authorization header and nowhere else: not into the trace, not into
// results, not into logs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "ai/config.h"
#include "ai/providers.h"
#include "ai/wire.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace qm::ai {

// Per-run statistics of one base URL + model; retries count as requests.
struct UsageRecord {
  long long requests = 0;
  long long completed = 0;
  long long errors = 0;
  long long milliseconds = 0;
  long long tokens = 0;         // reported total tokens
  long long usage_reports = 0;  // replies that reported a total

  bool operator==(const UsageRecord&) const = default;
};

class Client : public QObject {
  Q_OBJECT

 public:
  static constexpr int MAX_REQUESTS = 4;
  static constexpr int LIST_TIMEOUT_SECONDS = 30;

  explicit Client(QObject* parent = nullptr);
  ~Client() override;

  // Starts a chat task with at most `maximum_requests` (clamped to 1..4) HTTP requests. The
  // context is copied into every trace entry. An unusable address or model, or a key holding a
  // line break, finishes at once, inside this call.
  void send(const ServiceSettings& service, const std::string& key, const std::vector<Message>& messages,
            int maximum_requests = MAX_REQUESTS,
            const nlohmann::ordered_json& context = nlohmann::ordered_json::object());
  // Starts a model-list task (no model needed). The result carries `models` and `skipped`.
  void list_models(const ServiceSettings& service, const std::string& key);
  // Abandons the current task without `finished`; a late completion is ignored. With `report`,
  // an attempt in flight is recorded as cancelled.
  void cancel(bool report = true);
  bool busy() const { return busy_; }

  // The statistics shared by every instance, keyed "base URL | model", in first-use order.
  static const std::vector<std::pair<std::string, UsageRecord>>& usage();
  // Records that a service + model + wire + key accepts these options, exactly as a successful
  // reply does; later tasks start from them. For tools and tests that know a service's options
  // ahead of time (a local server standing in for a DeepSeek-like service, say).
  static void remember_options(std::string_view base, std::string_view model, std::string_view wire,
                               std::string_view key, const WireOptions& options);

  // The deadline of one attempt: the service's time-out for chat (60 s), the smaller of 30 s and
  // that for model lists. A positive override replaces both (tests use short deadlines).
  int time_limit_ms(const ServiceSettings& service, bool listing) const;
  void set_time_limit_override(int milliseconds) { time_limit_override_ = milliseconds; }

 signals:
  // The task's result: content, usage, finish_reason, status, error, transport_result,
  // trace_id, elapsed_ms, or models and skipped for a list, as the task produced them.
  void finished(const nlohmann::json& result);
  // After every HTTP request handed to the transport (retries and model lists included).
  void request_issued();
  // A redacted copy of an attempt's trace entry: when issued (state "pending") and when it ends.
  void exchange(const nlohmann::ordered_json& entry);

 private:
  struct Task {
    std::string base;
    ServiceSettings service;
    std::string key;      // stripped
    std::string raw_key;  // as passed, for redaction only
    std::vector<Message> messages;
    bool listing = false;
    std::string wire;
    std::string cache_key;
    WireOptions options;
    int limit = Wire::DEFAULT_LIMIT;
    nlohmann::ordered_json context;
    bool length_retried = false;
    bool token_key_switched = false;
    std::string usage_key;
  };

  void start(const ServiceSettings& service, const std::string& key, const std::vector<Message>& messages,
             int maximum_requests, const nlohmann::ordered_json& context, bool listing);
  void issue();
  void read_body(quint64 serial);
  void completed(quint64 serial);
  void transport_failed(int code, bool timed_out);
  void handle_reply(int status);
  void finish(nlohmann::json result);
  // Merges the fields into the active trace entry, forgets it and returns its redacted copy
  // (null when no entry was active).
  nlohmann::ordered_json close_entry(nlohmann::ordered_json fields);
  std::vector<std::string> secrets() const;
  void drop_reply();
  void reset();

  QNetworkAccessManager* network_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QTimer deadline_;
  QByteArray body_;
  long long body_cap_ = 0;

  bool has_task_ = false;
  Task task_;
  bool busy_ = false;
  quint64 serial_ = 0;
  int attempt_ = 0;
  int cap_ = MAX_REQUESTS;
  QElapsedTimer task_clock_;
  QElapsedTimer attempt_clock_;
  nlohmann::ordered_json entry_;  // the active attempt's trace entry, or null
  int time_limit_override_ = 0;
  const unsigned long long instance_;
};

}  // namespace qm::ai
