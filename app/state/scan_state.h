// The app's view of one running scan, as the main window shows it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/records/rfc3339.h"
#include "app/settings/throttle.h"
#include "app/texts/scan_eta.h"

namespace brevane::model {

struct ScanState {
  std::string root;
  kit::Time started{};
  kit::ScanETA eta = kit::ScanETA();
  double done = 0;  // folders listed so far
  std::optional<std::string> currentPath;
  std::optional<std::string> phase;
  std::optional<std::uint64_t> bytes;
  kit::Throttle throttle = kit::Throttle::none;
  std::optional<std::string> mode;  // "full" or "incremental"
};

}  // namespace brevane::model
