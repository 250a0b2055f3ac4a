// The options of the test-only view host: which view to show and over
// what. VIEW is the view's name; --root DIR or --disk choose what the
// chart-drawing views load; --mode flame|rings|blocks, --size WxH,
// --appearance dark|light (the application's palette, which the views
// must not follow) and --shot FILE (the window's own picture once it is
// active and its view has settled).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/chart/instrument.h"
#include "errors/error.h"

namespace brevane::views {

struct HostOptions {
  std::string view;
  std::optional<std::string> root;
  bool disk = false;
  kit::Instrument::Mode mode = kit::Instrument::Mode::flame;
  int width = 960;
  int height = 600;
  bool light = false;
  std::optional<std::string> shot;
};

Result<HostOptions> ParseHostOptions(const std::vector<std::string>& args);

}  // namespace brevane::views
