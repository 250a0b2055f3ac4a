// The short texts about a displayed tree's nodes: the size printed in or
// beside a shape, the hover and accessibility description of one node, the
// accessibility summary of the whole view, the age of a size measured
// later than its scan and the children left unmeasured. Sizes are read at
// a fractional generation t and written in the app's decimal units.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/format/calendar.h"
#include "app/tree/vtree.h"

namespace brevane::kit::Instrument {

// "1.5 GB", or "excluded" / "not measured" for a folder without a size.
std::string sizeLabel(const VNode& node, double t, double unit);

// "Documents, 1.5 GB, +200 MB since Wed 14:05 (24h), …": the change
// against generation `against` (from 100 MB), the part shared with other
// folders and the measured age. An id the tree lacks gives "".
std::string describe(const VTree& tree, std::string_view id, double t,
                     std::optional<int> against, std::optional<DateTime> at,
                     std::optional<std::string_view> label, double now,
                     const Calendar& calendar = Calendar());

// "measured 5 min ago"; none for a node measured with its scan.
std::optional<std::string> measuredAge(const VNode& node, double now);

// "Rings view of Documents, 1.5 GB. Largest: a 1 GB, b 300 MB.", or "No
// folder loaded" for a focus the tree lacks. mode is "flame", "rings" or
// "blocks".
std::string summary(const VTree& tree, std::string_view focus, double t,
                    std::string_view mode);

// The unmeasured children of id, in display order; id must be in the tree.
std::vector<std::string> unmeasured(const VTree& tree, std::string_view id);

}  // namespace brevane::kit::Instrument
