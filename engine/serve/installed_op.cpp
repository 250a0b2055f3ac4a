/*
 * Keeps one process-wide table of functions by op name, which InstallOp fills and opInstalled
 * looks up under the same mutex.
 */
#include "serve/installed_op.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "cli/quote.h"

namespace brevane::serve {
namespace {

std::mutex installed_mu;
std::map<std::string, InstalledOp, std::less<>>& Installed() {
  static std::map<std::string, InstalledOp, std::less<>> ops;
  return ops;
}

}  // namespace

Error NotInBuild(std::string_view op) {
  return Error("unknown op " + cli::Quote(op) +
               " (not available in this build)");
}

InstalledOp InstallOp(std::string_view name, InstalledOp fn) {
  std::lock_guard lock(installed_mu);
  // A new name first gets an empty entry, so the exchange hands back an empty function.
  return std::exchange(Installed()[std::string(name)], std::move(fn));
}

Result<nlohmann::json> opInstalled(Server& s, const Request& req) {
  // The function is copied under the lock but called after its release, so an op may run long or
  // call InstallOp itself without deadlock.
  InstalledOp fn;
  {
    std::lock_guard lock(installed_mu);
    auto it = Installed().find(req.op);
    if (it != Installed().end()) fn = it->second;
  }
  if (!fn) return std::unexpected(NotInBuild(req.op));
  return fn(s, req);
}

}  // namespace brevane::serve
