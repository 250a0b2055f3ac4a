// The operations the agent's tick is given: the real volume, notification
// service, store, locks, reclaimer and child start, for the store at
// store_dir.
#pragma once

#include <string>

#include "tick/tick.h"

namespace brevane::tick {

Ops SystemOps(const std::string& store_dir, const std::string& home);

}  // namespace brevane::tick
