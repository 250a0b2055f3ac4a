// A colour of the charts: red, green and blue from 0 to 1.
#pragma once

#include <cstdint>

namespace brevane::kit {

struct RGB {
  double r = 0;
  double g = 0;
  double b = 0;

  // From 0xRRGGBB, each byte divided by 255.
  static constexpr RGB hex(std::uint32_t rgb) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
            (rgb & 0xFF) / 255.0};
  }

  // t of the way to white (t clamped to 0...1; not a number counts as 0).
  constexpr RGB lightened(double t) const {
    const double k = !(t > 0) ? 0 : (t > 1 ? 1 : t);
    return {r + (1 - r) * k, g + (1 - g) * k, b + (1 - b) * k};
  }

  friend bool operator==(const RGB&, const RGB&) = default;
};

}  // namespace brevane::kit
