/*
 * Parses the brief command's flags, has briefReport build the report and prints it as JSON or
 * text. One start time, taken before parsing, feeds both the options and the stage callback. A
 * wrong flag or a stray argument exits with 2 before any report work begins.
 */
#include "cmd/brief.h"

#include <chrono>

#include "brief/brief.h"
#include "cli/flags.h"
#include "cli/json.h"
#include "cli/output.h"

namespace brevane::cmd {

Status runBrief(Args args) {
  const auto start = std::chrono::steady_clock::now();
  brief::BriefOptions opt;
  opt.start = start;
  opt.stage = brief::briefStages(start);
  bool json = false;
  cli::FlagSet flags("brief");
  flags.Bool(&json, "json", false, "JSON output (schema brevane.brief/1)");
  flags.String(&opt.base, "base", "24h",
               "growth base: 1h, 24h, 7d or a duration");
  flags.Duration(&opt.deadline, "deadline", {},
                 "time for the safety checks of the free list (default: what "
                 "is left of ~220 ms)");
  if (Status st = flags.Parse(args); !st) {
    return std::unexpected(Error::Exit(2, st.error()));
  }
  if (!flags.Args().empty()) {
    return std::unexpected(
        Error::Exit(2, Error("brief: no arguments expected")));
  }
  auto report = brief::briefReport(opt);
  if (!report) return std::unexpected(report.error());
  Status printed = json ? cli::printJSON(report->doc)
                        : cli::WriteText(stdout, brief::briefText(*report));
  opt.stage("output");
  if (!printed) return printed;
  // A report can carry an error meant for after the output: the reader still gets the whole
  // document, and the exit status shows the failure. A failed write takes precedence.
  if (report->after) return std::unexpected(*report->after);
  return {};
}

}  // namespace brevane::cmd
