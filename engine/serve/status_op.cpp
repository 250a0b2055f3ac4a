/*
 * Builds the status reply from what status::serveStatus reports and adds the running rescans under
 * "scanning"; if the status package fails, its error is the answer and no list is built.
 */
#include "serve/status_op.h"

#include "cli/json.h"
#include "cli/sizes.h"
#include "status/serve_status.h"

namespace brevane::serve {

nlohmann::json scanningDoc(Server& s, cli::Time now) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [root, st] : s.scans()) {
    nlohmann::json o = nlohmann::json::object();
    o["pid"] = st.PID;
    o["root"] = st.Root;
    o["dirs"] = st.Dirs;
    o["entries"] = st.Entries;
    o["bytes"] = st.Bytes;
    o["bytes_h"] = cli::human(st.Bytes);
    // A start time that doesn't parse is left out, and the rest of the entry stays.
    if (auto started = cli::ParseRFC3339(st.Started)) {
      cli::withTime(o, "started", *started, now);
    }
    list.push_back(std::move(o));
  }
  return list;
}

Result<nlohmann::json> opStatus(Server& s, const Request& /*req*/) {
  auto reply = status::serveStatus(s.home());
  if (!reply) return std::unexpected(reply.error());
  (*reply)["scanning"] = scanningDoc(s, cli::RealNow());
  return reply;
}

}  // namespace brevane::serve
