#include "serve/ops.h"

#include <array>

#include "cli/quote.h"
#include "serve/status_op.h"

namespace brevane::serve {
namespace {

// An op of the protocol that this build does not answer yet. Its error
// begins like that of an unknown op, so a client treats both alike.
Result<nlohmann::json> notAvailable(Server&, const Request& req) {
  return Fail("unknown op " + cli::Quote(req.op) +
              " (not available in this build)");
}

// Plug an op in by replacing its notAvailable entry with its function.
constexpr std::array<Op, 11> kOps{{
    {"tree", opTree},
    {"disk", notAvailable},
    {"stops", opStops},
    {"rescan", opRescan},
    {"cancel_scan", opCancelScan},
    {"reveal", opReveal},
    {"resolve", opResolve},
    {"ancestors", opAncestors},
    {"explain", opExplain},
    {"status", opStatus},
    {"forecast_series", notAvailable},
}};

}  // namespace

OpFn FindOp(std::string_view name) {
  for (const Op& op : kOps) {
    if (op.name == name) return op.run;
  }
  return nullptr;
}

}  // namespace brevane::serve
