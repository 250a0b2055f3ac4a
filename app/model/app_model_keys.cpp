// The chart's keyboard: the arrows move the keyboard cursor over the shapes
// on screen (wrapping among siblings), Return and Space zoom into the
// cursor or out of the focus, Escape zooms out and e explains.
#include <algorithm>
#include <unordered_set>

#include "app/model/app_model.h"

namespace brevane::model {

bool AppModel::key(ChartKey key) {
  if (!tree_) return false;
  // A past refine can fold the focused folder away, leaving nothing on
  // screen: the keys then start from the root.
  if (tree_->node(focusID_) == nullptr) setFocusID(tree_->root);
  const kit::Instrument::Layout* shown = layout(lastSize);
  if (shown == nullptr) return false;
  const std::unordered_set<std::string_view> visible(shown->visible.begin(),
                                                     shown->visible.end());
  const std::string focus = focusID_;
  const std::string cur =
      cursorID_ && visible.contains(*cursorID_) ? *cursorID_ : focus;
  const kit::VTree& tree = *tree_;
  const kit::VNode* node = tree.node(cur);
  if (node == nullptr) return false;

  switch (key) {
    case ChartKey::enter:
    case ChartKey::space:
      if (cur != focus) {
        zoom(cur);
      } else {
        zoomOut();
      }
      return true;
    case ChartKey::escape:
      zoomOut();
      return true;
    case ChartKey::e:
      explain(cur);
      return true;
    default:
      break;
  }

  std::vector<std::string> sibs{cur};
  if (const kit::VNode* parent = tree.node(node->parent)) {
    sibs.clear();
    for (const auto& kid : parent->kids) {
      if (visible.contains(kid)) sibs.push_back(kid);
    }
  }
  const auto at = std::find(sibs.begin(), sibs.end(), cur);
  const std::size_t idx =
      at == sibs.end() ? 0 : static_cast<std::size_t>(at - sibs.begin());
  const std::size_t n = sibs.size();

  std::string target = cur;
  switch (key) {
    case ChartKey::right:
      if (cur != focus && n > 0) target = sibs[(idx + 1) % n];
      break;
    case ChartKey::left:
      if (cur != focus && n > 0) target = sibs[(idx + n - 1) % n];
      break;
    case ChartKey::down:
      for (const auto& kid : node->kids) {
        if (visible.contains(kid)) {
          target = kid;
          break;
        }
      }
      break;
    case ChartKey::up:
      if (cur != focus && node->parent) target = *node->parent;
      break;
    default:
      break;
  }
  // The hover follows the cursor, so the description and the enlargement
  // show where the keyboard is.
  setCursorID(target);
  setHover(target);
  return true;
}

}  // namespace brevane::model
