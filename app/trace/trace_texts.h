// The pieces the traces' lines are made of: the sizes of a node as a list,
// a node's size as the app writes sizes, a list of whole numbers and a
// name of a folder quoted as the lines quote ids.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/tree/vtree.h"

namespace brevane::ui::TraceText {

// "[1.0, 2.0]": the node's size per generation.
std::string sizes(const kit::VNode& node);
// The node's last size in bytes (0 when it has none or it is negative).
std::uint64_t lastBytes(const kit::VNode& node, double unit);
// "[0, 2, 5]".
std::string list(const std::vector<int>& values);
// "\"id\"".
std::string quoted(const std::string& id);
// The text, or "nil" when there is none.
std::string orNil(const std::optional<std::string>& text);

}  // namespace brevane::ui::TraceText
