// The roots of the store that lie on the Data volume, as the disk ledger
// counts them: the merged entries of the report commands' open indexes
// whose volume is the cached Data volume (every entry when that volume is
// unknown, or when an index recorded no volume). The server's disk history
// lists its stops over these roots.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "errors/error.h"
#include "serve/server.h"

namespace brevane::cmd {

// Whether an index's volume counts as the Data volume data_uuid names.
bool onDataVolume(const std::string& data_uuid,
                  const std::array<std::uint8_t, 16>& volume);

// The roots for the index directory (<store>/index); fails when an index
// or a counted root directory cannot be read.
Result<std::vector<serve::DataRoot>> dataVolumeRoots(
    const std::string& index_dir);

}  // namespace brevane::cmd
