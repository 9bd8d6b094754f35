// `quillmere-cli models` and `quillmere-cli service-test`: the services settings' model-list fetch
// and connection test, without a window. The key comes only from the environment variable
// QUILLMERE_API_KEY (a command line is visible to other users of the machine); an unset or empty
// variable sends no key. Texts are the ones the settings page shows.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qm::cli {

// models --service URL [--wire chat|messages]: one line per usable model on out,
// "ID<TAB>API<TAB>NAME" in the app's order, then the status line(s) on err. 0 when the list was
// fetched, 1 when the service or the address refused it (the message on err), 2 on a usage error.
int run_models(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// service-test --service URL --model NAME [--wire chat|messages]: sends the connection test to the
// model. 0 with "连接成功，…" on out when the reply passes the check; 1 with the client's error or
// the failed-check text on err; 2 on a usage error.
int run_service_test(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace qm::cli
