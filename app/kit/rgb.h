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

  friend bool operator==(const RGB&, const RGB&) = default;
};

}  // namespace brevane::kit
