// What the app shows in the menu bar, written out for inspection
// (BREVANE_DUMP_MENUBAR=DIR): for the tray's status item, its picture at
// 4 pixels a point, with the warning dot a picture of its layers too, and
// one line that describes it, also printed on standard output:
//
//   status item 0: visible true occluded false frame (x, y, w, h), width
//   W pt, title "T", image Wx H template false[, dot (…) in layer (…)
//   flipped true/true]
//
// Without a status item it writes "no status item". Files are written
// whole (a temporary file renamed); a file that cannot be written is left
// out and the line still printed.
#pragma once

#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <cstdio>
#include <optional>
#include <string>

namespace brevane::ui {

class MenuBarExtra;

namespace MenuBarDump {

// What the dump reads of one status item.
struct Item {
  bool visible = false;
  QRect frame;  // zero when no tray hosts it
  std::string title;
  QSizeF image;               // points
  std::optional<QRectF> dot;  // in the image's points
};

// The description line of item n.
std::string describe(int n, const Item& item);

// The tray's item as it stands.
Item read(const MenuBarExtra& extra);

// Writes the files of extra's item (none: no status item) into dir, which
// must exist, and prints the lines on out.
void write(const std::string& dir, const MenuBarExtra* extra, std::FILE* out);

}  // namespace MenuBarDump
}  // namespace brevane::ui
