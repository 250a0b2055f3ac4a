/*
 * Tells when the disk will be full, or prints the data behind the forecast graph. With --series,
 * runForecast checks the window and point count and prints the series, which is JSON with or
 * without --json. Otherwise it loads the estimate, adds the current free space if there are no
 * samples, and prints text or JSON. One clock reading serves the whole run.
 */
#include "cmd/forecast.h"

#include "cli/clock.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "ledger/local_volumes.h"
#include "ledger/volume.h"
#include "report/forecast_object.h"
#include "report/forecast_series.h"

namespace brevane::cmd {

namespace {

// Turns a message into an error that ends the command with exit status 2.
std::unexpected<Error> usage(std::string message) {
  return std::unexpected(Error::Exit(2, Error(std::move(message))));
}

}  // namespace

Status runForecast(Args args) {
  bool json = false;
  bool series = false;
  std::string window;
  std::int64_t points = 0;
  cli::FlagSet flags("forecast");
  flags.Bool(&json, "json", false, "JSON output");
  flags.Bool(&series, "series", false,
             "the forecast graph's data (always JSON): samples, fits, "
             "crossings, jumps");
  flags.String(&window, "window", "",
               "with --series: 6h, 24h (default), 7d or all");
  flags.Int64(&points, "points", 0,
              "with --series: at most this many samples, 2 to 500 (default "
              "500); spikes survive from 4 points up");
  if (Status st = flags.Parse(args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  if (!flags.Args().empty()) {
    return usage("forecast: no positional arguments expected");
  }
  const cli::Time now = cli::clockNow();
  if (series) {
    if (auto checked = report::seriesArgs(window, points); !checked) {
      return std::unexpected(Error::Exit(2, checked.error()));
    }
    auto doc = report::forecastSeries(window, points, now);
    if (!doc) return std::unexpected(doc.error());
    return cli::printJSON(*doc);
  }
  // An empty window and 0 points count as not given, so `--points 100` alone is refused while
  // `--points 0` passes.
  if (!window.empty() || points != 0) {
    return usage("forecast: --window and --points need --series");
  }
  auto estimate = report::loadForecast(now);
  if (!estimate) return std::unexpected(estimate.error());
  // Without samples the estimate takes the volume's space as it is now. If that reading fails, the
  // estimate is printed as loaded and the command does not fail.
  if (estimate->Samples == 0) {
    if (auto v = ledger::Statfs(ledger::DataVolumePath())) {
      estimate->NowAvail = v->Avail;
      estimate->NowCapacity = v->Capacity;
    }
  }
  if (json) {
    nlohmann::json doc = report::forecastContract(now, *estimate);
    doc["schema"] = "brevane.forecast/1";
    // Time and reference are the same instant, so the age written beside it is 0.
    cli::withTime(doc, "generated_at", now, now);
    return cli::printJSON(doc);
  }
  return cli::WriteText(stdout, report::forecastText(*estimate));
}

}  // namespace brevane::cmd
