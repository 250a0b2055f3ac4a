#pragma once

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane forecast [--json] [--series [--window W] [--points N]]`.
Status runForecast(Args args);

}  // namespace brevane::cmd
