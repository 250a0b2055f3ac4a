#include "serve/status_op.h"

#include <mutex>
#include <utility>

#include "cli/quote.h"

namespace brevane::serve {
namespace {

std::mutex builder_mu;
StatusBuilder& Builder() {
  static StatusBuilder builder;
  return builder;
}

}  // namespace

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
  if (!builder) {
    return Fail("unknown op " + cli::Quote(req.op) +
                " (not available in this build)");
  }
  auto reply = builder(s.home());
  if (!reply) return std::unexpected(reply.error());
  // The server of this build starts no rescans, so none is running.
  (*reply)["scanning"] = nlohmann::json::array();
  return reply;
}

}  // namespace brevane::serve
