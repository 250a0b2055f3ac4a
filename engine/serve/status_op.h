// The status op: the whole system's state in one reply. Most of what it
// reports (the reports' indexes, the privacy object, the scan histories)
// comes from the status package; the op adds what only the server knows.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>

#include "cli/time.h"
#include "errors/error.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

Result<nlohmann::json> opStatus(Server& s, const Request& req);

// The running rescans as the status reply lists them: pid, root, the
// counters of their last progress event, and the start time in UTC with
// its age. Under the server lock.
nlohmann::json scanningDoc(Server& s, cli::Time now);

}  // namespace brevane::serve
