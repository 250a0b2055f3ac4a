#pragma once

#include <string>

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane query OP [flags]`: one serve op answered from a terminal, its
// reply printed as one JSON line; `query fixture --history [--now T]`
// writes the synthetic history into an empty store.
Status runQuery(Args args);

// `query fixture --history`: the store named by BREVANE_HOME, which must be
// empty, filled with the history fixture; now_text empty for the engine's
// clock. Every failure exits with status 2.
Status queryHistoryFixture(const std::string& now_text);

}  // namespace brevane::cmd
