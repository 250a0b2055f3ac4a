// The disk's outlook in a few words, from the engine's forecast: the
// banner of the main window's top bar, the short title beside the
// menu-bar icon and the badge's tone. Hours and days are worked out in
// doubles, so any estimate the engine sends gives a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/records/growth_records.h"
#include "app/settings/menu_bar_style.h"

namespace brevane::kit::StatusText {

enum class Tone { ok, watch, warn, critical };

struct Banner {
  std::string text;
  Tone tone = Tone::ok;
  friend bool operator==(const Banner&, const Banner&) = default;
};

// "Full in ~3 hours at the 24 h rate", "Not filling", "Disk is full",
// "Forecast: collecting history"; none without a forecast. window is the
// forecast window on show ("6h", "all"), none for today's rate.
std::optional<Banner> banner(const std::optional<Forecast>& forecast,
                             std::optional<std::string_view> window);
// The title beside the menu-bar icon: none, "12 GB", or "<1h", "5h",
// "2d", "full", "not filling".
std::optional<std::string> menuBar(MenuBarStyle style,
                                   std::optional<std::uint64_t> avail,
                                   const std::optional<Forecast>& forecast);
// The badge: only a full disk or a warning or critical forecast has one.
std::optional<Tone> badge(const std::optional<Forecast>& forecast);

}  // namespace brevane::kit::StatusText
