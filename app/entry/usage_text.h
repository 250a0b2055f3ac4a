// The app's usage text, without its final newline.
#pragma once

#include <string_view>

namespace brevane::ui {

extern const std::string_view kUsageText;
// "usage: Brevane [--root DIR]"
std::string_view UsageFirstLine();

}  // namespace brevane::ui
