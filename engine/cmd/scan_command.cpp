/*
 * Checks the scan flags and paths, then runs one root directly or hands several to scanEach.
 * Values out of range are refused here, before any scanning starts.
 */
#include <fmt/format.h>

#include <string>
#include <vector>

#include "cli/flags.h"
#include "cmd/scan.h"
#include "cmd/scan_each.h"
#include "cmd/scan_flags.h"
#include "scan/workers.h"
#include "scanrun/run.h"

namespace brevane::cmd {

Status runScan(Args args) {
  scanFlags f;
  cli::FlagSet fs("scan");
  f.define(fs);
  if (Status st = cli::parseInterspersed(fs, args); !st) return st;
  if (f.top < 0) return Fail("scan: --top must be >= 0");
  if (f.depth < 0) return Fail("scan: --depth must be >= 0");
  if (f.workers > scan::kMaxWorkers) {
    return Fail(
        fmt::format("scan: --workers must be <= {}", scan::kMaxWorkers));
  }
  const std::vector<std::string> paths(fs.Args().begin(), fs.Args().end());
  if (paths.empty()) {
    return Fail(
        Error::Exit(2, Error("usage: brevane scan [flags] PATH [PATH...]")));
  }
  // scanEach calls runScan again with one path at a time, so the nested call takes the line below
  // and the recursion stops there.
  if (paths.size() > 1) return scanEach(fs, f, paths);
  return scanrun::scanRoot(f, paths[0]);
}

}  // namespace brevane::cmd
