// The pig in the system tray. Trays show icons only and no template
// images, so the pig is drawn in the palette's text colour with a halo of
// the window colour around it, readable on light and dark panels alike,
// and the warning dot is painted into the icon.
//
// The menu bar's pig is 21 x 16 pt (25 x 16 with the dot's extra room on
// the right); the square tray image scales those 25 x 16 units to its
// width, centred vertically. Without a dot the pig sits in the middle.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <optional>

#include "app/entry/offscreen_checks.h"

namespace brevane::ui {

// The warning dot's tone: orange while the disk fills, red when it is
// almost full.
enum class Badge { warn, critical };

struct TrayColours {
  QColor pig;
  QColor halo;
};
TrayColours TrayColoursFor(Appearance appearance);
QColor DotColour(Badge badge);

// The largest fatness the tray shows: fatter pigs get the belt crease,
// which a 16-pixel icon cannot carry.
inline constexpr double kTrayFatnessCap = 0.62;
// The sizes the tray icon carries, in pixels.
inline constexpr int kTraySizes[] = {16, 22, 24, 32, 48, 64};

QImage TrayImage(double fatness, std::optional<Badge> badge, int px,
                 const TrayColours& colours);
// Where TrayImage paints the warning dot in an image of px pixels.
QRectF TrayDotRect(int px);
// Every size of TrayImage in one icon.
QIcon TrayIcon(double fatness, std::optional<Badge> badge,
               const TrayColours& colours);

}  // namespace brevane::ui
