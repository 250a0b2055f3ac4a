// The colours of growth and shrinking: a change moves the neutral grey
// towards red (grew) or blue (shrank), by at least a quarter and fully at
// the scale; the square root lifts small changes so they still show.
#pragma once

#include <cstdint>
#include <optional>

#include "app/chart/rgb.h"

namespace brevane::kit::GrowthColor {

inline constexpr RGB unknown = RGB::hex(0x4A4E57);
inline constexpr RGB unchanged = RGB::hex(0x8C9099);
inline constexpr RGB grow = RGB::hex(0xF47C78);
inline constexpr RGB shrink = RGB::hex(0x7FB0F2);

// Changes smaller than this (16 MiB) show as unchanged.
inline constexpr std::int64_t noise = 16777216;

// `unknown` without a delta; `unchanged` below the noise or without a
// positive scale.
RGB color(std::optional<std::int64_t> delta, std::int64_t scale);

}  // namespace brevane::kit::GrowthColor
