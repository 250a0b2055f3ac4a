// `brevane install-cli [--force] [--dir DIR]`: links `brevane` on the
// user's search path to the agent's copy of the engine.
#pragma once

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runInstallCLI(Args args);

}  // namespace brevane::cmd
