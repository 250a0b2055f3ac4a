#include "app/ui/pig/tray_icon_image.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "app/chart/pig.h"
#include "app/ui/pig/pig_paint.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

// Units of the menu-bar image: the pig, the badged image, the dot.
constexpr double kPigW = 21, kBadgedW = 25, kHeight = 16, kDot = 6;

// The layer in one colour, its soft edge made denser: at 16 pixels a
// one-pixel halo is mostly edge, and a faint one would not part the pig
// from a panel of its own colour.
QImage Tinted(QImage layer, const QColor& colour) {
  {
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(layer.rect(), colour);
  }
  const QImage once = layer;
  QPainter p(&layer);
  p.drawImage(0, 0, once);
  p.drawImage(0, 0, once);
  return layer;
}

}  // namespace

TrayColours TrayColoursFor(Appearance appearance) {
  const kit::Tokens::Palette& t = TokensFor(appearance);
  return {Colour(t.ink), Colour(t.bg)};
}

QColor DotColour(Badge badge) {
  // The platform's system red and orange.
  return badge == Badge::critical ? QColor(0xFF, 0x3B, 0x30)
                                  : QColor(0xFF, 0x95, 0x00);
}

QImage TrayImage(double fatness, std::optional<Badge> badge, int px,
                 const TrayColours& colours) {
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const double u = px / kBadgedW;
  const int halo = std::max(1, static_cast<int>(std::lround(u)));
  const QSize pigPx(static_cast<int>(std::lround(kPigW * u)),
                    static_cast<int>(std::lround(kHeight * u)));
  const int top = (px - pigPx.height()) / 2;
  const int left = badge ? halo : (px - pigPx.width()) / 2;

  const kit::PigShape shape =
      kit::Pig::shape(std::min(fatness, kTrayFatnessCap));
  const QImage pig = PigLayer(shape, colours.pig, pigPx);
  const QImage stamp = Tinted(pig, colours.halo);

  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, true);
  for (int dx = -halo; dx <= halo; ++dx) {
    for (int dy = -halo; dy <= halo; ++dy) {
      if ((dx == 0 && dy == 0) || dx * dx + dy * dy > 2 * halo * halo) continue;
      p.drawImage(left + dx, top + dy, stamp);
    }
  }
  p.drawImage(left, top, pig);
  if (badge) {
    const double d = kDot * u;
    const QRectF dot(px - d - (halo > 1 ? halo : 0), top, d, d);
    p.setPen(Qt::NoPen);
    p.setBrush(colours.halo);
    p.drawEllipse(dot.adjusted(-halo, -halo, halo, halo));
    p.setBrush(DotColour(*badge));
    p.drawEllipse(dot);
  }
  return image;
}

QIcon TrayIcon(double fatness, std::optional<Badge> badge,
               const TrayColours& colours) {
  QIcon icon;
  for (int px : kTraySizes)
    icon.addPixmap(QPixmap::fromImage(TrayImage(fatness, badge, px, colours)));
  return icon;
}

}  // namespace brevane::ui
