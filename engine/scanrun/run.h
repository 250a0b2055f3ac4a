// One root's scan from the command's checks to the printed answer: the
// privacy policy, the root's lock, the walk (incremental when asked and
// trusted), the saved index with its carried sizes and growth summary, the
// run's history line, and the legend or JSON document on standard output.
#pragma once

#include <string>

#include "errors/error.h"
#include "scanrun/options.h"

namespace brevane::scanrun {

// Scans path as opt asks. Flag values that need no walk to judge (the
// scheduled band, the throttle, --incremental with --no-save or
// --index-out) fail with exit status 2 before the lock is taken.
Status scanRoot(const Options& opt, const std::string& path);

}  // namespace brevane::scanrun
