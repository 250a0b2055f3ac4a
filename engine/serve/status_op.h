// The status op: the whole system's state in one reply. Most of what it
// reports (the reports' indexes, the privacy object, the scan histories)
// is built by the command layer above this package, which installs the
// builder when it starts a server; the op adds what only the server knows.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "cli/time.h"
#include "errors/error.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

// Builds the status reply for the store directory of the server.
using StatusBuilder =
    std::function<Result<nlohmann::json>(const std::string& store_dir)>;

// Installs the builder for later status requests; returns the previous.
StatusBuilder SetStatusBuilder(StatusBuilder builder);

Result<nlohmann::json> opStatus(Server& s, const Request& req);

// The running rescans as the status reply lists them: pid, root, the
// counters of their last progress event, and the start time in UTC with
// its age. Under the server lock.
nlohmann::json scanningDoc(Server& s, cli::Time now);

}  // namespace brevane::serve
