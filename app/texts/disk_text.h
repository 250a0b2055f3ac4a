// The one-line explanations of the whole-drive view: what a volume, an
// indexed root, a joiner of indexed folders, the system's share, another
// volume, the index store, unaccounted space or free space is. Pure
// functions of the node.
#pragma once

#include <optional>
#include <string>

#include "app/format/calendar.h"
#include "app/tree/vnode.h"

namespace brevane::kit::DiskText {

// The note of a node with a disk role; none without one. unit is the
// tree's bytes per size unit; at is when free space was measured.
std::optional<std::string> note(const VNode& node, double unit,
                                std::optional<DateTime> at, DateTime now);
// The volume's second line: its name and capacity, "Data · 500 GB".
std::optional<std::string> secondary(const VNode& node);

}  // namespace brevane::kit::DiskText
