// The model client's event loop for the command line, which has no application object of its own.
// Only for builds with the Qt Network client (QM_HAVE_MODEL_CLIENT).
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>

#include <nlohmann/json.hpp>

#include "ai/client.h"

namespace qm::cli {

// Creates the process's core application once, when nothing else has; the client needs one for
// its event loop.
inline void ensure_application() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "quillmere-cli";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* application = new QCoreApplication(argc, argv);
  (void)application;
}

// Starts one task on `client` with start(client) and waits for its result. A request that cannot
// be sent finishes inside start(); every other task ends by the client's own deadline.
template <typename Start>
nlohmann::json wait_for_task(ai::Client& client, Start&& start) {
  nlohmann::json result;
  bool done = false;
  QEventLoop loop;
  const QMetaObject::Connection connection =
      QObject::connect(&client, &ai::Client::finished, &loop, [&](const nlohmann::json& value) {
        result = value;
        done = true;
        loop.quit();
      });
  start(client);
  if (!done) loop.exec();
  QObject::disconnect(connection);
  return result;
}

}  // namespace qm::cli
