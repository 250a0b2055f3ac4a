// Sizes in the displayed tree are doubles (a unit times a fraction of a
// generation); texts need whole bytes. Casting a double that is NaN or out
// of the integer's range is undefined behaviour in C++, so every size text
// goes through here instead of a plain cast.
#pragma once

#include <cstdint>

namespace brevane::kit {

// Truncated to whole bytes: NaN and values at or below 0 give 0, values
// beyond the largest 64-bit count give that count.
std::uint64_t wholeBytes(double bytes);

}  // namespace brevane::kit
