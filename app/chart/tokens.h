// The app's colour tokens: a dark and a light palette. The main window is
// always dark; views that follow the appearance take the light palette in
// a light one. Views turn these into sRGB colours at full opacity.
#pragma once

#include <array>

#include "app/chart/rgb.h"

namespace brevane::kit::Tokens {

struct Palette {
  RGB bg;                   // the main window's background
  RGB surface;              // boxes; the plot's backdrop
  RGB rule;                 // rules and outlines
  RGB ink;                  // text
  RGB ink2;                 // secondary text
  RGB signal;               // the accent
  RGB free;                 // free space
  RGB shrink;               // shrinking parts
  std::array<RGB, 6> size;  // fill ramp by depth below the focus
};

inline constexpr Palette dark{
    RGB::hex(0x0E1013),
    RGB::hex(0x16191E),
    RGB::hex(0x2A2F37),
    RGB::hex(0xE8E6E1),
    RGB::hex(0x9AA0A8),
    RGB::hex(0xFF5A1F),
    RGB::hex(0x3DDC97),
    RGB::hex(0x5AA9FF),
    {RGB::hex(0x3A4049), RGB::hex(0x575C65), RGB::hex(0x7C8289),
     RGB::hex(0x90959E), RGB::hex(0xACB2BA), RGB::hex(0xC9CED6)}};

inline constexpr Palette light{
    RGB::hex(0xF4F1EA),
    RGB::hex(0xFBF9F4),
    RGB::hex(0xD8D2C4),
    RGB::hex(0x1B1D21),
    RGB::hex(0x5D6168),
    RGB::hex(0xE24A10),
    RGB::hex(0x12A36A),
    RGB::hex(0x2F7BD8),
    {RGB::hex(0xDCD6C8), RGB::hex(0xBFBBB1), RGB::hex(0xA2A09B),
     RGB::hex(0x848584), RGB::hex(0x676A6E), RGB::hex(0x4A4F57)}};

// The opacity of faint text, secondary ink dimmer still (notes, hints):
// as faint as text may be and keep 4.5:1 on bg and surface.
inline constexpr double faintInk = 0.8;

// The shared corner radius, in points.
inline constexpr double radius = 2;

// Seconds a morph between two layouts takes, and a hover-only one.
inline constexpr double morph = 0.22;
inline constexpr double hover = 0.12;

}  // namespace brevane::kit::Tokens
