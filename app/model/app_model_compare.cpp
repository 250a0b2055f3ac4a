// The compare stop (the earlier scan every change is shown against) and the
// chart options of a canvas.
#include <algorithm>
#include <vector>

#include "app/history/compare_text.h"
#include "app/model/app_model.h"

namespace brevane::model {

void AppModel::compare(int with) {
  // The present cannot be its own compare stop.
  if (with < 0 || with >= static_cast<int>(stops().size()) - 1) return;
  setCompareBase(stops()[static_cast<std::size_t>(with)].base);
  // The change bands depend on the stop, which the layout key leaves out.
  clearLayoutCache();
}

std::optional<int> AppModel::compareIndex() const {
  const std::vector<Stop>& all = stops();
  if (compareBase()) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (all[i].base != compareBase()) continue;
      if (i + 1 < all.size()) return static_cast<int>(i);
      break;
    }
  }
  std::vector<std::optional<std::string>> bases;
  bases.reserve(all.size());
  for (const Stop& stop : all) bases.push_back(stop.base);
  return kit::CompareText::defaultIndex(bases);
}

bool AppModel::anyUnsure() const {
  if (scanMove()) return false;
  const std::optional<int> index = compareIndex();
  if (!index || !tree()) return false;
  const auto all = tree()->nodes.all();
  return std::any_of(all.begin(), all.end(), [&](const kit::VNode& node) {
    return node.unsure.contains(*index);
  });
}

int AppModel::depthBelow(const std::string& id) const {
  if (!tree()) return 0;
  const kit::VTree& t = *tree();
  const std::optional<int> own = t.depth.find(id);
  const std::optional<kit::NodeTable::Number> top = t.nodes.number(id);
  if (!own || !top || *top >= t.links.depth.size()) return 0;
  // The deepest node below, by the links the last finish numbered.
  int deepest = t.links.depth[*top];
  std::vector<std::uint32_t> stack{*top};
  while (!stack.empty()) {
    const std::uint32_t n = stack.back();
    stack.pop_back();
    deepest = std::max(deepest, t.links.depth[n]);
    for (std::uint32_t kid : t.links.childrenOf(n)) stack.push_back(kid);
  }
  return deepest - t.links.depth[*top];
}

kit::Instrument::Options AppModel::options(QSizeF size) const {
  using kit::Instrument::Mode;
  const int d = depthBelow(focusID());
  kit::Instrument::Options out{.t = t(),
                               .focus = focusID(),
                               .hover = hoverID(),
                               .W = size.width(),
                               .H = size.height(),
                               .top = mode() == Mode::flame ? 24.0 : 0.0};
  switch (mode()) {
    case Mode::flame:
      out.rows = std::min(d + 1, 6);
      break;
    case Mode::rings:
      out.rows = std::min(std::max(d + 1, 2), 5);
      break;
    case Mode::blocks:
      break;
  }
  return out;
}

}  // namespace brevane::model
