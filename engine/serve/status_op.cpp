#include "serve/status_op.h"

#include <mutex>
#include <utility>

#include "cli/json.h"
#include "cli/sizes.h"
#include "serve/installed_op.h"

namespace brevane::serve {
namespace {

std::mutex builder_mu;
StatusBuilder& Builder() {
  static StatusBuilder builder;
  return builder;
}

}  // namespace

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
    if (auto started = cli::ParseRFC3339(st.Started)) {
      cli::withTime(o, "started", *started, now);
    }
    list.push_back(std::move(o));
  }
  return list;
}

StatusBuilder SetStatusBuilder(StatusBuilder builder) {
  std::lock_guard lock(builder_mu);
  return std::exchange(Builder(), std::move(builder));
}

Result<nlohmann::json> opStatus(Server& s, const Request& req) {
  StatusBuilder builder;
  {
    std::lock_guard lock(builder_mu);
    builder = Builder();
  }
  if (!builder) return std::unexpected(NotInBuild(req.op));
  auto reply = builder(s.home());
  if (!reply) return std::unexpected(reply.error());
  (*reply)["scanning"] = scanningDoc(s, cli::RealNow());
  return reply;
}

}  // namespace brevane::serve
