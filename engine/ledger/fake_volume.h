// Volume figures fixed by tests: BREVANE_FAKE_DATA_VOLUME holds
// "capacity,free,avail" in bytes, so that reports and the agent's samples
// do not depend on how full the machine's disk happens to be.
#pragma once

#include <optional>
#include <string_view>

#include "ledger/volume.h"

namespace brevane::ledger {

inline constexpr char kFakeDataVolumeVar[] = "BREVANE_FAKE_DATA_VOLUME";

// Three decimal integers separated by commas and nothing else, with
// free <= capacity and avail <= free; the path, mount and type stay empty.
std::optional<Volume> ParseFakeVolume(std::string_view text);

}  // namespace brevane::ledger
