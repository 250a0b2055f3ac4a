// Ops that the command layer supplies. Some replies rest on the report
// commands' view of the store (the merged indexes, the disk ledger), which
// sits above this package; the command that starts a server installs them.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string_view>

#include "errors/error.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

using InstalledOp =
    std::function<Result<nlohmann::json>(Server&, const Request&)>;

// Installs fn as the op of that name for later requests; returns the
// function it replaces (empty when none).
InstalledOp InstallOp(std::string_view name, InstalledOp fn);

// The error of an op this build does not answer. It begins like that of an
// unknown op, so a client treats both alike.
Error NotInBuild(std::string_view op);

// Runs the installed op the request names; without one the op answers as
// an op this build lacks.
Result<nlohmann::json> opInstalled(Server& s, const Request& req);

}  // namespace brevane::serve
