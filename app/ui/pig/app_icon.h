// The app's icon, drawn in code: a rounded tile with a half-circle gauge
// that reads 78 % full and the pig at the matching fatness in front of it.
// Sizes of 64 pixels or less leave out the outline and the scale's ticks and
// draw a thicker band and needle and a larger pig, so they still read.
//
// The icon set (the files of a macOS icon set, for --iconset) and the
// hicolor icons of the bundle are written by one writer, IconSet.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <array>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::ui {

namespace AppIcon {

struct File {
  std::string_view name;
  int pixels;
};

// For each point size 16, 32, 128, 256, 512: its 1x file, then its 2x file.
inline constexpr std::array<File, 10> files{{
    {"icon_16x16.png", 16},
    {"icon_16x16@2x.png", 32},
    {"icon_32x32.png", 32},
    {"icon_32x32@2x.png", 64},
    {"icon_128x128.png", 128},
    {"icon_128x128@2x.png", 256},
    {"icon_256x256.png", 256},
    {"icon_256x256@2x.png", 512},
    {"icon_512x512.png", 512},
    {"icon_512x512@2x.png", 1024},
}};

// The hicolor theme's sizes the bundle carries, and the icon's name there.
inline constexpr std::array<int, 8> hicolorSizes{16, 24,  32,  48,
                                                 64, 128, 256, 512};
inline constexpr char kName[] = "app.brevane.Brevane";

// Draws the whole icon into the px x px square at the painter's origin
// (y downward); the painter's state is as it was afterwards. A size that is
// not a number, not positive or above 16384 draws nothing.
void draw(QPainter& painter, double px);

// The icon on a transparent px x px image.
QImage image(int px);

// The windows' icon: the images at 16 to 256 pixels.
QIcon windowIcon();

}  // namespace AppIcon

namespace IconSet {

// Writes every file of AppIcon::files into dir, creating it and its
// parents, each drawn at its own size; files of those names are replaced.
// Files written before a failure stay.
Status write(const std::string& dir);

// Writes the hicolor icons under iconsDir:
// hicolor/<n>x<n>/apps/app.brevane.Brevane.png for each of hicolorSizes.
Status writeHicolor(const std::string& iconsDir);

// The path of the n-pixel hicolor icon under iconsDir.
std::string hicolorPath(const std::string& iconsDir, int n);

}  // namespace IconSet

}  // namespace brevane::ui
