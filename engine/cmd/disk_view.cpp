/*
 * Answers the whole-drive question in process, by passing a hand-built request to a server object
 * and printing its reply.
 */
#include "cmd/disk_view.h"

#include "cli/json.h"
#include "cli/output.h"
#include "serve/disk_text.h"
#include "serve/server.h"

namespace brevane::cmd {
Status runDiskView(std::int64_t rings, bool as_json) {
  // The callback drops what it is given and reports success; the output comes from handle's reply.
  auto server =
      serve::Server::newServer([](std::string_view) -> Status { return {}; });
  if (!server) return std::unexpected(server.error());
  serve::Request req;
  req.op = "disk";
  req.rings = rings;
  auto reply = (*server)->handle(req);
  if (!reply) return std::unexpected(reply.error());
  if (as_json) {
    nlohmann::json doc = *reply;
    doc["schema"] = "brevane.disk/1";
    doc["path"] = "/";
    return cli::printJSON(doc);
  }
  return cli::WriteText(stdout, serve::diskText(*reply));
}

}  // namespace brevane::cmd
