#pragma once

#include <string>

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane query OP [flags]`: one serve op answered from a terminal, its
// reply printed as one JSON line; `query fixture --history [--now T]`
// writes the synthetic history into an empty store.
Status runQuery(Args args);

}  // namespace brevane::cmd
