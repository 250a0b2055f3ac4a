/*
 * Takes a snapshot of the tray icon's state and writes it out as one text line plus PNG pictures.
 * write() is the entry: it has read() turn the live MenuBarExtra into a plain Item, draws the
 * picture from the same facts, dot and colours, and has describe() format the line. Because
 * describe() needs only an Item, it can be checked without a tray. Sizes in an Item are points;
 * pixels appear only where something is drawn or measured at kPixelsPerPoint.
 */
#include "app/shell/menu_bar_dump.h"

#include <QSystemTrayIcon>
#include <cmath>

#include "app/format/number_text.h"
#include "app/shell/menu_bar_extra.h"
#include "app/ui/pig/tray_icon_image.h"
#include "app/ui/style/offscreen_render.h"
#include "files/temp_file.h"

namespace brevane::ui::MenuBarDump {
namespace {

using kit::NumberText::of;

// The points a tray icon is drawn at when no tray says (the usual panel
// icon size).
constexpr double kUnhostedSide = 22;
constexpr int kPixelsPerPoint = 4;

std::string RectText(const QRectF& r) {
  return kit::NumberText::rect(r.x(), r.y(), r.width(), r.height());
}

}  // namespace

std::string describe(int n, const Item& item) {
  // Only visible, the frame, title, image and dot vary. Occluded is printed as the opposite of
  // visible, and the template and flipped values are fixed text.
  std::string line = "status item " + std::to_string(n) + ": visible " +
                     (item.visible ? "true" : "false") + " occluded " +
                     (item.visible ? "false" : "true") + " frame " +
                     RectText(QRectF(item.frame)) + ", width " +
                     of(item.frame.width()) + " pt, title \"" + item.title +
                     "\", image " + of(item.image.width()) + "x" +
                     of(item.image.height()) + " template false";
  if (item.dot) {
    line += ", dot " + RectText(*item.dot) + " in layer " +
            RectText(QRectF(QPointF(0, 0), item.image)) + " flipped true/true";
  }
  return line;
}

Item read(const MenuBarExtra& extra) {
  // trayIcon() has no const overload, hence the cast; the icon is only queried here.
  const QSystemTrayIcon& icon = const_cast<MenuBarExtra&>(extra).trayIcon();
  Item item;
  // An icon can be switched on while no tray exists to hold it, so both conditions must hold.
  // Otherwise the frame stays a zero rectangle.
  item.visible = icon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
  item.frame = item.visible ? icon.geometry() : QRect();
  item.title = extra.styleText().value_or("");
  // The image is a square as high as the hosted frame, or 22 points when the frame has no height.
  const double side =
      item.frame.height() > 0 ? item.frame.height() : kUnhostedSide;
  item.image = QSizeF(side, side);
  if (extra.dot()) {
    // The dot is measured at the drawn size and scaled back to points: a 24 point side gives 96
    // px, and a dot edge at 70 px becomes 17.5.
    const int px = static_cast<int>(std::lround(side * kPixelsPerPoint));
    const QRectF dot = TrayDotRect(px);
    item.dot =
        QRectF(dot.topLeft() / kPixelsPerPoint, dot.size() / kPixelsPerPoint);
  }
  return item;
}

void write(const std::string& dir, const MenuBarExtra* extra, std::FILE* out) {
  if (extra == nullptr) {
    std::fputs("menubar dump: no status item\n", out);
    std::fflush(out);
    (void)files::WriteAtomic(dir + "/status-item-none.txt", "no status item");
    return;
  }
  const Item item = read(*extra);
  const std::string stem = dir + "/status-item-0";
  // This is the same rounding as in read(), so the picture and the dot's rectangle refer to the
  // same pixel size.
  const int px =
      static_cast<int>(std::lround(item.image.width() * kPixelsPerPoint));
  const QImage picture = TrayImage(DisplayFatness(extra->facts()), extra->dot(),
                                   px, extra->colours());
  (void)WritePNG(stem + ".png", picture);
  // The dot is painted into the icon: its layers are the same picture.
  if (item.dot) (void)WritePNG(stem + "-layers.png", picture);
  // The text file goes out after the pictures, so whoever waits for it finds the PNG writes
  // already attempted.
  const std::string line = describe(0, item);
  std::fputs((line + "\n").c_str(), out);
  std::fflush(out);
  (void)files::WriteAtomic(stem + ".txt", line);
}

}  // namespace brevane::ui::MenuBarDump
