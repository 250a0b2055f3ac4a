#pragma once

#include <cstdint>

#include "cmd/command.h"

namespace brevane::cmd {

// `brevane explain PATH [--json] [--deadline D] [--max-age D]`.
Status runExplain(Args args);

// Local snapshots of the volume as the agent last cached them (the
// "snapshots" fact of volume.json); 0 when unknown.
std::int64_t snapshotCount();

}  // namespace brevane::cmd
