// The kind of a node as the engine names it in tree replies and in the
// whole-drive view. A kind this version does not know is `unknown`, never
// an error, so a newer engine's rows still show.
#pragma once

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

// The wire text: "dir", "self", "index_store", ...
std::string_view rawValue(NodeKind kind);
// The kind whose wire text is exactly raw; nothing for any other text.
std::optional<NodeKind> NodeKindFromRaw(std::string_view raw);
// A JSON string; a text naming no kind gives `unknown`. Any other value
// fails with "expected a kind (a string)".
Result<NodeKind> DecodeNodeKind(const nlohmann::json& value);
// DecodeNodeKind for record decoders (app/records/decode.h).
Status Decode(const nlohmann::json& value, NodeKind& out);

}  // namespace brevane::kit
