// The kind of a node as the engine names it in tree replies and in the
// whole-drive view. A kind this version does not know is `unknown`, never
// an error, so a newer engine's rows still show.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "errors/error.h"

namespace brevane::kit {

enum class NodeKind : std::uint8_t {
  dir,
  file,
  other,
  selfBlocks,
  rest,
  unknown,
  volume,
  root,
  joiner,
  system,
  indexStore,
  unaccounted,
  free,
};

// Each kind's wire text, by its number. Here, not behind a call: ids are
// made of kinds, and a served tree asks for one or two per node.
inline constexpr std::array<std::string_view, 13> kNodeKindRaw{
    "dir",         "file",        "other", "self",   "rest",
    "unknown",     "volume",      "root",  "joiner", "system",
    "index_store", "unaccounted", "free"};
static_assert(kNodeKindRaw.size() ==
                  static_cast<std::size_t>(NodeKind::free) + 1,
              "every kind needs its wire text");

// The wire text: "dir", "self", "index_store", ...
inline std::string_view rawValue(NodeKind kind) {
  const auto at = static_cast<std::size_t>(kind);
  return at < kNodeKindRaw.size() ? kNodeKindRaw[at] : "unknown";
}

// The kind whose wire text is exactly raw; nothing for any other text.
std::optional<NodeKind> NodeKindFromRaw(std::string_view raw);
// A JSON string; a text naming no kind gives `unknown`. Any other value
// fails with "expected a kind (a string)".
Result<NodeKind> DecodeNodeKind(const nlohmann::json& value);
// DecodeNodeKind for record decoders (app/records/decode.h).
Status Decode(const nlohmann::json& value, NodeKind& out);

}  // namespace brevane::kit
