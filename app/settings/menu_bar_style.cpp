/*
 * Maps the menu bar styles to raw names and to labels, and raw names back to styles.
 */
#include "app/settings/menu_bar_style.h"

namespace brevane::kit {

std::string_view rawValue(MenuBarStyle style) {
  switch (style) {
    case MenuBarStyle::free:
      return "free";
    case MenuBarStyle::timeToFull:
      return "timeToFull";
    case MenuBarStyle::icon:
      // Leaves the switch so that the return below also covers a value outside the enumerators.
      break;
  }
  return "icon";
}

MenuBarStyle MenuBarStyleFromRaw(std::optional<std::string_view> raw) {
  for (const MenuBarStyle style : MenuBarStyles::allCases) {
    // An absent raw equals no name, so it ends at the standard style as an unknown word does.
    if (raw == rawValue(style)) return style;
  }
  return MenuBarStyles::standard;
}

std::string_view label(MenuBarStyle style) {
  switch (style) {
    case MenuBarStyle::free:
      return "Icon + free space";
    case MenuBarStyle::timeToFull:
      return "Icon + time to full";
    case MenuBarStyle::icon:
      break;
  }
  return "Icon only";
}

}  // namespace brevane::kit
