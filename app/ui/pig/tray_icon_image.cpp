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

namespace {

// The pig's size and the dot's outline in an image of px pixels.
struct TrayGeometry {
  double u;
  int halo;
  QSize pig;
  int top;
  explicit TrayGeometry(int px)
      : u(px / kBadgedW),
        halo(std::max(1, static_cast<int>(std::lround(u)))),
        pig(static_cast<int>(std::lround(kPigW * u)),
            static_cast<int>(std::lround(kHeight * u))),
        top((px - pig.height()) / 2) {}
};

}  // namespace

QRectF TrayDotRect(int px) {
  const TrayGeometry g(px);
  const double d = kDot * g.u;
  return QRectF(px - d - (g.halo > 1 ? g.halo : 0), g.top, d, d);
}

QImage TrayImage(double fatness, std::optional<Badge> badge, int px,
                 const TrayColours& colours) {
  QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  const TrayGeometry g(px);
  const int halo = g.halo;
  const QSize pigPx = g.pig;
  const int top = g.top;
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
    const QRectF dot = TrayDotRect(px);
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
