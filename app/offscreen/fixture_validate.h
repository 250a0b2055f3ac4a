// The checks a fixture passes before an off-screen run draws it: sizes
// the display code can add without overflow, a tree of bounded depth and
// size with one display id per node, and children that fit their parent.
#pragma once

#include <cstdint>

#include "app/offscreen/fixture.h"
#include "errors/error.h"

namespace brevane::ui::Offscreen {

// The largest size a fixture may give anywhere: 2^61 - 1.
inline constexpr std::uint64_t kFixtureSizeBound = (std::uint64_t{1} << 61) - 1;
// The deepest a node may lie below the top node, and the most nodes.
inline constexpr int kFixtureDepth = 127;
inline constexpr std::size_t kFixtureNodes = 100'000;

// Errors: "fixture disk size out of range", "fixture has duplicate IDs or
// out-of-range tree data", "fixture child allocation exceeds parent".
Status validate(const Fixture& fixture);

}  // namespace brevane::ui::Offscreen
