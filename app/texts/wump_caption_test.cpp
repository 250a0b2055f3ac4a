/*
 * Runs a table of inputs through WumpCaption and compares whole captions, so wording, rounding and
 * thresholds are checked together.
 */
#include "app/texts/wump_caption.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevane::kit {
namespace {

TEST(WumpCaptionTest, FullnessAtTheHorizonAndThePigsState) {
  using O = std::optional<double>;
  const double inf = std::numeric_limits<double>::infinity();
  // Neighbouring rows bracket each threshold: 0.89 and 0.9 for falling, 0.87 and 0.86 for rising
  // again, 0.95 and 0.96 for popping. With 48 h to full, a 24 h horizon covers half of the
  // remaining 0.5 and gives 75 %, while 100 h stops at 100 %. A NaN horizon equals neither 0 nor a
  // listed one, so it still gets a prefix, "In 0 h: ".
  const struct {
    double now;
    O eta;
    double hours;
    bool fallen;
    const char* want;
  } cases[] = {
      {0.87, O{}, 0, false, "87 % full, fat"},
      {0.5, O{48}, 24, false, "In 24 h: 75 % full, plump"},
      {0.9, O{}, 0, false, "90 % full, keeled over"},
      {0.89, O{}, 0, false, "89 % full, fat"},
      {0.87, O{}, 0, true, "87 % full, keeled over"},
      {0.86, O{}, 0, true, "86 % full, fat"},
      {0.96, O{}, 0, false, "96 % full, popping"},
      {0.95, O{}, 0, true, "95 % full, keeled over"},
      {0.3, O{}, 0, false, "30 % full, lean"},
      {0.6, O{}, 0, false, "60 % full, plump"},
      // Without a forecast the pig shows now, under the horizon's name.
      {0.5, O{}, 168, false, "In 7 d: 50 % full, lean"},
      {0.5, O{}, 72, false, "In 3 d: 50 % full, lean"},
      {0.5, O{}, 6, false, "In 6 h: 50 % full, lean"},
      // A horizon no chip offers.
      {0.5, O{}, 12, false, "In 12 h: 50 % full, lean"},
      {0.5, O{48}, 100, false, "In 100 h: 100 % full, popping"},
      // Out of range: whole numbers that saturate, never undefined.
      {0.5, O{}, 1e300, false, "In 9223372036854775807 h: 50 % full, lean"},
      {0.5, O{}, -inf, false, "In -9223372036854775808 h: 50 % full, lean"},
      {std::nan(""), O{}, std::nan(""), false, "In 0 h: 0 % full, lean"},
      {-2, O{}, 0, false, "0 % full, lean"},
      {7, O{}, 0, false, "100 % full, popping"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WumpCaption(c.now, c.eta, c.hours, c.fallen), c.want)
        << c.now << " " << c.hours;
  }
}

}  // namespace
}  // namespace brevane::kit
