// Stands in for the app model's disk values and the status texts the menu
// bar reads (the model's usedFraction, displayFatness, menuBarBadge and
// freeSpaceLine; StatusText's badge and menu-bar text) until the app model
// and the kit's StatusText land. Fold into those when they exist.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "kit/growth_records.h"
#include "kit/update_log.h"
#include "ui/tray_icon_image.h"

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

// BREVANE_FAKE_BADGE "warn" or "critical" forces that badge; otherwise the
// forecast's: critical for a full disk with samples or severity above 2,
// warn for severity 2, none else.
std::optional<Badge> MenuBarBadge(const DiskFacts& facts,
                                  const kit::EnvLookup& env);

// "12.3 GB free of 500 GB", or "Free space unknown".
std::string FreeSpaceLine(const DiskFacts& facts);

// The text beside the pig for the stored style ("icon", "free",
// "timeToFull"; anything else is "icon").
std::optional<std::string> MenuBarText(const std::string& style,
                                       const DiskFacts& facts);

}  // namespace brevane::ui
