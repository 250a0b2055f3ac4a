#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane du PATH [--depth N] [--top N] [--json] [--max-age D]`: the
// breakdown of PATH from the newest index that covers it; never scans.
Status runDu(Args args);

}  // namespace brevane::cmd
