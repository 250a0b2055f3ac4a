/*
 * Hands window and points to the report unchanged, with the present time added.
 */
#include "cli/clock.h"
#include "report/forecast_series.h"
#include "serve/ops.h"

namespace brevane::serve {

Result<nlohmann::json> opForecastSeries(Server&, const Request& req) {
  return report::forecastSeries(req.window, req.points, cli::clockNow());
}

}  // namespace brevane::serve
