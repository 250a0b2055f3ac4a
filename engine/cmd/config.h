// The `config` command: shows and changes the background agent's settings.
//
//   brevane config get [--json]     the settings (brevane.config/1 with --json)
//   brevane config set KEY VALUE    changes one setting
#pragma once

#include "cmd/command.h"
#include "errors/error.h"

namespace brevane::cmd {

Status runConfig(Args args);

}  // namespace brevane::cmd
