// A scan of several roots in one process: each root runs as its own scan,
// one after another, with the same flags.
#pragma once

#include <string>
#include <vector>

#include "cli/flags.h"
#include "cmd/scan_flags.h"
#include "errors/error.h"

namespace brevane::cmd {

// Fails with status 2 when --index-out was given. A root that fails is
// reported on standard error and the next one is scanned; afterwards
// "scan: %d of %d roots failed" when any did.
Status scanEach(const cli::FlagSet& fs, const scanFlags& f,
                const std::vector<std::string>& paths);

}  // namespace brevane::cmd
