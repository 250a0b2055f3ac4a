// A number option of an off-screen run: its value read as a finite
// number, the text `absent` when the option is not given, else fallback.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/entry/command_line_arguments.h"
#include "app/format/number_text.h"

namespace brevane::ui::Offscreen {

inline double optionNumber(const std::vector<std::string>& args,
                           const char* option, const char* absent,
                           double fallback) {
  const std::optional<double> n = kit::NumberText::read(
      kit::CommandLineArguments::value(args, option).value_or(absent));
  return n && std::isfinite(*n) ? *n : fallback;
}

}  // namespace brevane::ui::Offscreen
