/*
 * Turns roles into names and back through one table, and picks a node's role from its kind and
 * place.
 */
#include "app/tree/disk_role.h"

#include <array>
#include <utility>

namespace brevane::kit {
namespace {

// Rows must stand in DiskRole's declared order, since rawValue uses the role's number as the
// index: otherVolume is 4 and reads the fifth row.
constexpr std::array<std::pair<DiskRole, std::string_view>, 8> kRoleNames{{
    {DiskRole::volume, "volume"},
    {DiskRole::root, "root"},
    {DiskRole::joiner, "joiner"},
    {DiskRole::system, "system"},
    {DiskRole::otherVolume, "otherVolume"},
    {DiskRole::indexStore, "indexStore"},
    {DiskRole::unaccounted, "unaccounted"},
    {DiskRole::free, "free"},
}};

}  // namespace

std::string_view rawValue(DiskRole role) {
  return kRoleNames[static_cast<std::size_t>(role)].second;
}

std::optional<DiskRole> DiskRoleFromRaw(std::string_view raw) {
  for (const auto& [r, text] : kRoleNames) {
    if (text == raw) return r;
  }
  return std::nullopt;
}

std::optional<DiskRole> role(NodeKind kind, bool atTop) {
  switch (kind) {
    case NodeKind::volume:
      return atTop ? DiskRole::volume : DiskRole::otherVolume;
    case NodeKind::root:
      return DiskRole::root;
    case NodeKind::joiner:
      return DiskRole::joiner;
    case NodeKind::system:
      return DiskRole::system;
    case NodeKind::indexStore:
      return DiskRole::indexStore;
    case NodeKind::unaccounted:
      return DiskRole::unaccounted;
    case NodeKind::free:
      return DiskRole::free;
    // A kind without a case above gets no role, so a new kind that needs one must be added here.
    default:
      return std::nullopt;
  }
}

}  // namespace brevane::kit
