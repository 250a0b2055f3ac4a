#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane ls PATH [--json]`: the folder listed live beside what the
// covering index knows of it.
Status runLs(Args args);

}  // namespace brevane::cmd
