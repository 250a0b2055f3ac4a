// Node handles: "INDEX:NODE", the id of an open index (the CRC-32C of its
// header) and a directory's node id in it, both unsigned 32-bit decimals.
// A handle names a node only while the server keeps that index open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bvx/types.h"

namespace brevane::serve {

struct Handle {
  std::uint32_t index = 0;
  bvx::NodeID node = 0;
};

std::string HandleText(std::uint32_t index, bvx::NodeID node);

// Splits at the first ':'; each half must be one or more decimal digits
// (no sign, leading zeros allowed) worth at most 2^32 - 1.
std::optional<Handle> ParseHandle(std::string_view text);

}  // namespace brevane::serve
