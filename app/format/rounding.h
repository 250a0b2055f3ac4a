// Whole numbers for texts. Texts round in doubles (halves away from zero)
// and convert only a clamped value, so an unbounded estimate from the
// engine, or a day count of a huge duration, gives a text rather than an
// undefined float-to-integer conversion.
#pragma once

#include <cstdint>

namespace brevane::kit {

// x rounded half away from zero; beyond the 64-bit range it clamps to the
// range's ends, and NaN gives 0.
std::int64_t RoundedWhole(double x);

}  // namespace brevane::kit
