// The shell's temporary source of disk facts: the disk values of the last
// status reply and what the app model will derive from them for the menu
// bar (its displayFatness, menuBarBadge and freeSpaceLine) until the app
// model lands. The texts themselves are the kit's StatusText. Fold into
// the app model when it exists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/bundle/env_lookup.h"
#include "app/records/growth_records.h"
#include "app/ui/pig/tray_icon_image.h"

namespace brevane::ui {

// What the last status reply said about the disk.
struct DiskFacts {
  std::optional<std::uint64_t> avail;
  std::optional<std::uint64_t> capacity;
  std::optional<kit::Forecast> forecast;
};

// Pig.fatness of the fullness, raised to the fatness of 0.96 while the pig
// is popping.
double DisplayFatness(const DiskFacts& facts);

// BREVANE_FAKE_BADGE "warn" or "critical" forces that badge; otherwise
// StatusText's badge of the forecast.
std::optional<Badge> MenuBarBadge(const DiskFacts& facts,
                                  const kit::EnvLookup& env);

// "12.3 GB free of 500 GB", or "Free space unknown".
std::string FreeSpaceLine(const DiskFacts& facts);

}  // namespace brevane::ui
