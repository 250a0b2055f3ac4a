/*
 * Turns a kind's wire text into a NodeKind, with unfamiliar text becoming unknown and a value that
 * is not a string an error.
 */
#include "app/records/node_kind.h"

#include <cstddef>

namespace brevane::kit {

std::optional<NodeKind> NodeKindFromRaw(std::string_view raw) {
  for (std::size_t k = 0; k < kNodeKindRaw.size(); ++k) {
    // The index is the kind, so the table must keep the enum's order: "self" at 3 gives
    // selfBlocks.
    if (kNodeKindRaw[k] == raw) return static_cast<NodeKind>(k);
  }
  return std::nullopt;
}

Result<NodeKind> DecodeNodeKind(const nlohmann::json& value) {
  if (!value.is_string()) return Fail("expected a kind (a string)");
  return NodeKindFromRaw(value.get_ref<const std::string&>())
      .value_or(NodeKind::unknown);
}

Status Decode(const nlohmann::json& value, NodeKind& out) {
  Result<NodeKind> kind = DecodeNodeKind(value);
  if (!kind) return std::unexpected(kind.error());
  out = *kind;
  return {};
}

}  // namespace brevane::kit
