#include "app/records/node_kind.h"

#include <array>
#include <utility>

namespace brevane::kit {
namespace {

constexpr std::array<std::pair<NodeKind, std::string_view>, 13> kKindNames{{
    {NodeKind::dir, "dir"},
    {NodeKind::file, "file"},
    {NodeKind::other, "other"},
    {NodeKind::selfBlocks, "self"},
    {NodeKind::rest, "rest"},
    {NodeKind::unknown, "unknown"},
    {NodeKind::volume, "volume"},
    {NodeKind::root, "root"},
    {NodeKind::joiner, "joiner"},
    {NodeKind::system, "system"},
    {NodeKind::indexStore, "index_store"},
    {NodeKind::unaccounted, "unaccounted"},
    {NodeKind::free, "free"},
}};

}  // namespace

std::string_view rawValue(NodeKind kind) {
  for (const auto& [k, raw] : kKindNames) {
    if (k == kind) return raw;
  }
  return "unknown";
}

std::optional<NodeKind> NodeKindFromRaw(std::string_view raw) {
  for (const auto& [k, text] : kKindNames) {
    if (text == raw) return k;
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
