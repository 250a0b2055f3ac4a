/*
 * Picks the menu's rows by a cascade in which the first match wins: a block of the drive, a folder
 * with a note, then any other.
 */
#include "app/ui/chart/chart_menu.h"

#include "app/ui/style/chart_texts.h"

namespace brevane::ui {

std::vector<ChartMenuItem> ChartMenu(
    const std::optional<kit::VTree>& tree, const std::string& id,
    const std::optional<std::string>& goneNote) {
  using Kind = ChartMenuItem::Kind;
  // With no tree, or an id the tree does not hold, this check is passed over and the later cases
  // decide.
  if (tree) {
    if (const kit::VNode* node = tree->node(id)) {
      const bool volumeOrJoiner = node->role == kit::DiskRole::volume ||
                                  node->role == kit::DiskRole::joiner;
      if (node->synthetic() || volumeOrJoiner) return {};
    }
  }
  // Comes after the drive check, so a note cannot give a drive block a menu.
  if (goneNote) {
    return {{Kind::note, *goneNote},
            {Kind::copyPath, std::string(ChartTexts::copyPath)}};
  }
  return {{Kind::reveal, std::string(ChartTexts::reveal)},
          {Kind::copyPath, std::string(ChartTexts::copyPath)},
          {Kind::openTerminal, std::string(ChartTexts::openTerminal)},
          {Kind::divider, ""},
          {Kind::explain, std::string(ChartTexts::explain)}};
}

}  // namespace brevane::ui
