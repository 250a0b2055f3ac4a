// The helper's command line:
//
//   brevane-updater [--no-relaunch] PID DEST NEW   install
//   brevane-updater --check DEST NEW               every check, then "ok"
//   brevane-updater --check-place DEST NEW         the place and DEST checks
//
// --check, --check-place and --no-relaunch are read only as the first
// argument.
#pragma once

#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::updater {

enum class Mode { Install, Check, CheckPlace };

struct Args {
  Mode mode = Mode::Install;
  int pid = 0;
  std::string dest;
  std::string staged;
  bool relaunch = true;
  bool operator==(const Args&) const = default;
};

// The arguments after the program name. Errors are the usage lines and
// "bad pid %q"; the caller exits 2 with them.
Result<Args> ParseArgs(const std::vector<std::string>& args);

}  // namespace brevane::updater
