// The kind-and-name part of a node's id and of its match key. Names are
// bytes: a plain name (valid UTF-8 without control characters) is written
// as it is, "<kind>:<name>"; any other name as "<kind>#<Base64 of its
// bytes>", because two such names can display alike (ill-formed bytes all
// show as U+FFFD, a line feed shows as backslash-n) and ids must stay
// unique among siblings.
#pragma once

#include <string>
#include <string_view>

#include "app/records/node_kind.h"

namespace brevane::kit {

std::string placeKey(NodeKind kind, std::string_view nameBytes);
// The same key added to the end of out, for ids built around it.
void appendPlaceKey(std::string& out, NodeKind kind,
                    std::string_view nameBytes);

}  // namespace brevane::kit
