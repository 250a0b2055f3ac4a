// The disk facts the tray shows: the app model's status (its avail,
// capacity and forecast, handed over as they change) and what the tray
// derives from them (the pig's fatness, its badge and the free-space
// line). The texts themselves are the kit's StatusText.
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
