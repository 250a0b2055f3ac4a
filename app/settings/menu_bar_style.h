// What the menu-bar item shows beside its icon. Stored in the settings as
// the raw value; a missing or unknown value reads as `icon`.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace brevane::kit {

enum class MenuBarStyle { icon, free, timeToFull };

namespace MenuBarStyles {
inline constexpr MenuBarStyle standard = MenuBarStyle::icon;
// Also the order the settings offer them in.
inline constexpr std::array<MenuBarStyle, 3> allCases{
    MenuBarStyle::icon, MenuBarStyle::free, MenuBarStyle::timeToFull};
// The settings key the raw value is stored under.
inline constexpr std::string_view key = "menuBarStyle";
}  // namespace MenuBarStyles

// "icon", "free", "timeToFull".
std::string_view rawValue(MenuBarStyle style);
// The style of a stored value: `icon` when missing or unknown.
MenuBarStyle MenuBarStyleFromRaw(std::optional<std::string_view> raw);
// "Icon only", "Icon + free space", "Icon + time to full".
std::string_view label(MenuBarStyle style);

}  // namespace brevane::kit
