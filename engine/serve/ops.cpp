/*
 * Finds an op's handler by an exact, case-sensitive search through one fixed table, giving null
 * when no name matches.
 */
#include "serve/ops.h"

#include <array>

#include "serve/disk_op.h"
#include "serve/status_op.h"

namespace brevane::serve {
namespace {

// A new row needs the array size raised with it, or the build fails.
constexpr std::array<Op, 11> kOps{{
    {"tree", opTree},
    {"disk", diskView},
    {"stops", opStops},
    {"rescan", opRescan},
    {"cancel_scan", opCancelScan},
    {"reveal", opReveal},
    {"resolve", opResolve},
    {"ancestors", opAncestors},
    {"explain", opExplain},
    {"status", opStatus},
    {"forecast_series", opForecastSeries},
}};

}  // namespace

OpFn FindOp(std::string_view name) {
  for (const Op& op : kOps) {
    if (op.name == name) return op.run;
  }
  return nullptr;
}

}  // namespace brevane::serve
