// One step of the breadcrumb bar: made from an `ancestors` reply or from the
// displayed tree, followed when the user clicks it. Never read from JSON.
#pragma once

#include <optional>
#include <string>

namespace brevane::kit {

struct Breadcrumb {
  // The engine handle of the crumb's folder; empty when it has none.
  std::string handle;
  // The text shown.
  std::string label;
  // The node's id in the displayed tree, when made from the shown tree.
  std::optional<std::string> nodeID;
  // The absolute path of a crumb above the shown tree's root.
  std::optional<std::string> path;

  friend bool operator==(const Breadcrumb&, const Breadcrumb&) = default;
};

}  // namespace brevane::kit
