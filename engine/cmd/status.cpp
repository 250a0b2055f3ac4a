/*
 * Builds the status report through status::statusReport and prints it as JSON or text. A bad flag
 * or a stray argument ends with exit status 2 before the report is asked for.
 */
#include "cmd/status.h"

#include <chrono>

#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"
#include "status/status_report.h"

namespace brevane::cmd {

Status runStatus(Args args) {
  bool json = false;
  std::chrono::nanoseconds max_age{};
  std::string base;
  cli::FlagSet flags("status");
  flags.Bool(&json, "json", false, "JSON output");
  flags.Duration(&max_age, "max-age", {}, "exit 4 if an index is older");
  flags.String(&base, "base", "24h", "growth base: 1h, 24h, 7d or a duration");
  if (Status st = flags.Parse(args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  if (!flags.Args().empty()) {
    return std::unexpected(
        Error::Exit(2, Error("status: no arguments expected")));
  }
  auto report = status::statusReport(base, max_age);
  if (!report) return std::unexpected(report.error());
  Status printed =
      json ? cli::printJSON(report->doc)
           : cli::WriteText(stdout, status::statusText(report->doc, report->top,
                                                       report->growth_line));
  if (!printed) return printed;
  // The error in after waits until the report is printed, so the caller gets the full output as
  // well as the failing exit. A failed print comes first and hides it.
  if (report->after) return std::unexpected(*report->after);
  return {};
}

}  // namespace brevane::cmd
