// FrameDriver: the application's one per-frame update. A single timer at the frame rate (60 Hz,
// or 30 in performance mode) calls every subscriber once per frame with the frame's start time
// and its length, both in microseconds on the monotonic clock. The timer runs only while
// something is subscribed, so an idle window wakes nothing. Subscribers that have sliced work
// spend at most their own wall-clock budget in each call; the driver itself never waits.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include <QObject>
#include <QTimer>

namespace qm {

class FrameDriver final : public QObject {
  Q_OBJECT

 public:
  using Client = std::function<void(std::int64_t now_us, std::int64_t frame_us)>;
  using Clock = std::function<std::int64_t()>;

  // The application's driver, created on first use and owned by the application object.
  static FrameDriver* shared();

  explicit FrameDriver(QObject* parent = nullptr);

  // Frames per second, held to 1..120; the default is 60.
  void set_rate(int frames_per_second);
  int rate() const { return rate_; }
  std::int64_t frame_us() const { return 1000000 / rate_; }

  // Calls `client` every frame until unsubscribed. The token is never 0.
  int subscribe(Client client);
  // Unknown or spent tokens (and 0) are ignored; a client may unsubscribe itself while called.
  void unsubscribe(int token);
  bool subscribed(int token) const { return clients_.count(token) != 0; }
  bool running() const { return timer_.isActive(); }

  // One frame now: every client subscribed when the frame starts is called once, in the order
  // they subscribed. The timer calls this; tests call it to step frames without waiting.
  void tick();

  // Monotonic microseconds (the steady clock unless a test sets its own).
  Clock clock;

 private:
  void update_timer();

  QTimer timer_;
  std::map<int, Client> clients_;
  int next_token_ = 1;
  int rate_ = 60;
};

}  // namespace qm
