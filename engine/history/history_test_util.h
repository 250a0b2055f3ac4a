// Test support: a fresh temporary directory and runs to fill histories.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "files/temp_dir_for_test.h"
#include "history/run.h"

namespace brevane::history::testing {

using files::testing::TempDir;

// A finished run of the mode at the level.
inline Run MakeRun(std::string mode, std::string level, double seconds,
                   std::int64_t entries, std::string outcome = "done") {
  Run r;
  r.Root = "/data";
  r.Mode = std::move(mode);
  r.StartedBy = "foreground";
  r.Throttle = std::move(level);
  r.Workers = 4;
  r.DurationS = seconds;
  r.Entries = entries;
  r.Dirs = entries / 10;
  r.Outcome = std::move(outcome);
  return r;
}

}  // namespace brevane::history::testing
