// A displayed node's role in the whole-drive view. Ordinary trees have no
// roles; the tree builder gives one from the node's kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/records/node_kind.h"

namespace brevane::kit {

enum class DiskRole : std::uint8_t {
  volume,
  root,
  joiner,
  system,
  otherVolume,
  indexStore,
  unaccounted,
  free,
};

// The case's own name: "volume", "otherVolume", ...
std::string_view rawValue(DiskRole role);
// Exactly the eight raw values; nothing for any other text.
std::optional<DiskRole> DiskRoleFromRaw(std::string_view raw);
// The role a node of that kind plays: a volume at the top of the tree is
// the `volume`, below it an `otherVolume`; files, folders and leftover rows
// have none.
std::optional<DiskRole> role(NodeKind kind, bool atTop);

}  // namespace brevane::kit
