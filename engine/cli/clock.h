// The engine's notion of now. Tests and fixtures fix it with the
// environment variable BREVANE_FAKE_NOW (an RFC 3339 time).
#pragma once

#include "cli/time.h"
#include "errors/error.h"

namespace brevane::cli {

// Now, or BREVANE_FAKE_NOW when it is set and not empty. A value that does
// not parse fails with exit status 2: "BREVANE_FAKE_NOW must be RFC 3339:
// <parse error>". For commands that must not run on a wrong clock.
Result<Time> clock();

// clock(), or the real time when BREVANE_FAKE_NOW is malformed. For views
// that would rather show something than fail.
Time clockNow();

}  // namespace brevane::cli
