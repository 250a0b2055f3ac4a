#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane growth [--base 24h] [--json] [--max-age D] [PATH]`: what grew
// and why since the base time, from the growth summaries of every indexed
// root (or of the deepest root covering PATH); never scans.
Status runGrowth(Args args);

}  // namespace brevane::cmd
