// The ops of the serve protocol, each plugged in at one place: the table in
// ops.cpp. An op reads what it needs of the request and returns its reply
// object (without "id" and "ok") or its error.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "errors/error.h"
#include "serve/request.h"
#include "serve/server.h"

namespace brevane::serve {

using OpFn = Result<nlohmann::json> (*)(Server&, const Request&);

struct Op {
  std::string_view name;
  OpFn run;
};

// The op of that name, or null for a text that names no op.
OpFn FindOp(std::string_view name);

// The ops of this build (serve/tree.cpp, serve/node_ops.cpp,
// serve/explain_op.cpp).
Result<nlohmann::json> opTree(Server& s, const Request& req);
Result<nlohmann::json> opReveal(Server& s, const Request& req);
Result<nlohmann::json> opResolve(Server& s, const Request& req);
Result<nlohmann::json> opAncestors(Server& s, const Request& req);
Result<nlohmann::json> opExplain(Server& s, const Request& req);
// serve/rescan.cpp
Result<nlohmann::json> opRescan(Server& s, const Request& req);
Result<nlohmann::json> opCancelScan(Server& s, const Request& req);
// serve/stops.cpp
Result<nlohmann::json> opStops(Server& s, const Request& req);

}  // namespace brevane::serve
