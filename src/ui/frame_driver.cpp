#include "ui/frame_driver.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <QCoreApplication>
#include <QPointer>

namespace qm {

namespace {

std::int64_t steady_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

FrameDriver* FrameDriver::shared() {
  static QPointer<FrameDriver> driver;
  if (!driver) driver = new FrameDriver(QCoreApplication::instance());
  return driver;
}

FrameDriver::FrameDriver(QObject* parent) : QObject(parent), clock(steady_us) {
  // A precise timer: the coarse default may stretch a 16 ms frame by up to 5 %.
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(static_cast<int>(frame_us() / 1000));
  connect(&timer_, &QTimer::timeout, this, &FrameDriver::tick);
}

void FrameDriver::set_rate(int frames_per_second) {
  rate_ = std::clamp(frames_per_second, 1, 120);
  timer_.setInterval(static_cast<int>(frame_us() / 1000));
}

int FrameDriver::subscribe(Client client) {
  const int token = next_token_++;
  clients_.emplace(token, std::move(client));
  update_timer();
  return token;
}

void FrameDriver::unsubscribe(int token) {
  clients_.erase(token);
  update_timer();
}

void FrameDriver::tick() {
  const std::int64_t now = clock();
  // Tokens first: a client may subscribe or unsubscribe others (or itself) while called.
  std::vector<int> tokens;
  tokens.reserve(clients_.size());
  for (const auto& [token, client] : clients_) tokens.push_back(token);
  for (int token : tokens) {
    const auto found = clients_.find(token);
    if (found == clients_.end()) continue;
    // A copy, so the client may unsubscribe itself while it runs.
    const Client client = found->second;
    client(now, frame_us());
  }
}

void FrameDriver::update_timer() {
  if (clients_.empty()) timer_.stop();
  else if (!timer_.isActive()) timer_.start();
}

}  // namespace qm
