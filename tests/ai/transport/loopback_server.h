// A real HTTP/1.1 server on 127.0.0.1 (a free port) for tests of the model client: it records
// every request it receives (method, path, headers, body) and answers each with what the test's
// handler scripts, including answers that never come, drip one byte at a time, stop mid-body or
// redirect. Given a TLS configuration it speaks HTTPS. Single-threaded: it is served by the same
// event loop as the client under test.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <nlohmann/json.hpp>

namespace qm::ai::test {

// One application object for the whole test program (the widget tests' own when they made one).
inline QCoreApplication& core_app() {
  static QCoreApplication* instance = [] {
    if (QCoreApplication* existing = QCoreApplication::instance()) return existing;
    static int argc = 1;
    static char name[] = "qm_ai_tests";
    static char* argv[] = {name, nullptr};
    return new QCoreApplication(argc, argv);
  }();
  return *instance;
}

// Runs the event loop until `done` holds or `milliseconds` pass; returns `done()`.
template <typename Predicate>
bool spin_until(Predicate&& done, int milliseconds = 10000) {
  const QDeadlineTimer deadline(milliseconds);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return done();
}

// Runs the event loop for `milliseconds`, so late events can arrive.
inline void spin_for(int milliseconds) {
  spin_until([] { return false; }, milliseconds);
}

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;  // names lower-cased, in arrival order
  std::string body;

  bool has(const std::string& name) const {
    for (const auto& header : headers) {
      if (header.first == name) return true;
    }
    return false;
  }
  std::string header(const std::string& name) const {
    for (const auto& header : headers) {
      if (header.first == name) return header.second;
    }
    return "";
  }
  // Position of the header among those received, or -1.
  int position(const std::string& name) const {
    for (std::size_t i = 0; i < headers.size(); ++i) {
      if (headers[i].first == name) return static_cast<int>(i);
    }
    return -1;
  }
};

struct Scripted {
  // Unsized: no Content-Length; the body ends when the connection closes.
  enum Mode { Answer, Silent, Drip, Cut, Unsized };
  int status = 200;
  std::string body;
  Mode mode = Answer;
  std::vector<std::pair<std::string, std::string>> headers;
  int drip_ms = 200;  // Drip: one body byte per interval
  int delay_ms = 0;   // Answer: wait this long before answering

  static Scripted json(int status, const nlohmann::json& body) { return text(status, body.dump()); }
  static Scripted text(int status, std::string body) {
    Scripted reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
  }
};

class LoopbackServer {
 public:
  using Handler = std::function<Scripted(const RecordedRequest&)>;

  explicit LoopbackServer(Handler handler, const QSslConfiguration* tls = nullptr) : handler_(std::move(handler)) {
    core_app();
    if (tls != nullptr) {
      auto* server = new QSslServer();
      server->setSslConfiguration(*tls);
      server_.reset(server);
    } else {
      server_ = std::make_unique<QTcpServer>();
    }
    QObject::connect(server_.get(), &QTcpServer::pendingConnectionAvailable, server_.get(), [this] { accept(); });
    listening_ = server_->listen(QHostAddress::LocalHost, 0);
  }

  bool listening() const { return listening_; }
  quint16 port() const { return server_->serverPort(); }
  std::string origin(bool https = false) const {
    return std::string(https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port());
  }
  std::string base(bool https = false) const { return origin(https) + "/v1"; }

  std::vector<RecordedRequest> requests;
  int connections = 0;

 private:
  struct Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
  };

  void accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
      ++connections;
      auto connection = std::make_shared<Connection>();
      connection->socket = socket;
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, connection] { read(*connection); });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      read(*connection);
    }
  }

  // Parses every complete request in the buffer (keep-alive connections send several).
  void read(Connection& connection) {
    connection.buffer += connection.socket->readAll();
    while (true) {
      const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
      RecordedRequest request;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0).toStdString();
      request.path = first.value(1).toStdString();
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const std::string name = line.left(colon).trimmed().toLower().toStdString();
        const std::string value = line.mid(colon + 1).trimmed().toStdString();
        if (name == "content-length") length = std::stoll(value);
        request.headers.emplace_back(name, value);
      }
      if (connection.buffer.size() < end + 4 + length) return;
      request.body = connection.buffer.mid(end + 4, length).toStdString();
      connection.buffer.remove(0, end + 4 + length);
      requests.push_back(request);
      respond(connection.socket, handler_(request));
    }
  }

  // The status line and headers; a negative length announces none and closes the connection.
  static QByteArray head(const Scripted& reply, qsizetype length) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    out += "Content-Type: application/json\r\n";
    out += length >= 0 ? "Content-Length: " + QByteArray::number(length) + "\r\n" : QByteArray("Connection: close\r\n");
    for (const auto& [name, value] : reply.headers) out += QByteArray::fromStdString(name + ": " + value + "\r\n");
    return out + "\r\n";
  }

  static void respond(QTcpSocket* socket, const Scripted& reply) {
    const QByteArray body = QByteArray::fromStdString(reply.body);
    switch (reply.mode) {
      case Scripted::Silent:
        return;  // the socket stays open and nothing is ever written
      case Scripted::Cut:
        socket->write(head(reply, body.size() + 1000) + body);
        socket->flush();
        QTimer::singleShot(50, socket, [socket] { socket->disconnectFromHost(); });
        return;
      case Scripted::Unsized:
        socket->write(head(reply, -1) + body);
        socket->disconnectFromHost();  // after the buffered bytes are written
        return;
      case Scripted::Drip: {
        socket->write(head(reply, body.size()));
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, body, sent, timer] {
          if (*sent >= body.size()) {
            timer->stop();
            return;
          }
          socket->write(body.mid((*sent)++, 1));
        });
        timer->start(reply.drip_ms);
        return;
      }
      case Scripted::Answer: {
        const QByteArray bytes = head(reply, body.size()) + body;
        if (reply.delay_ms > 0) {
          QTimer::singleShot(reply.delay_ms, socket, [socket, bytes] { socket->write(bytes); });
        } else {
          socket->write(bytes);
        }
        return;
      }
    }
  }

  Handler handler_;
  std::unique_ptr<QTcpServer> server_;
  bool listening_ = false;
};

}  // namespace qm::ai::test
