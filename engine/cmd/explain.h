#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane explain PATH [--json] [--deadline D] [--max-age D]`.
Status runExplain(Args args);

}  // namespace brevane::cmd
