#include "app/ui/pig/app_icon.h"

#include <QBuffer>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <system_error>

#include "app/chart/pig.h"
#include "app/chart/tokens.h"
#include "app/ui/pig/pig_paint.h"
#include "app/ui/style/app_palette.h"
#include "files/temp_file.h"

namespace brevane::ui {
namespace {

constexpr double kPi = std::numbers::pi;
// Icon units: a 1024 square, y downward.
constexpr double kUnits = 1024;
// What the gauge reads, and where its last part begins.
constexpr double kReading = 0.78;
constexpr double kLastPart = 0.95;

// Large sizes get the outline and ticks; small ones a bolder gauge and pig.
struct Geometry {
  double cy, r, band, needle, pigWidth, pigBaseline;
};
constexpr Geometry kLarge{560, 300, 44, 22, 560, 900};
constexpr Geometry kSmall{500, 290, 60, 40, 760, 930};

QPointF At(double cx, double cy, double r, double angle) {
  return {cx + r * std::cos(angle), cy + r * std::sin(angle)};
}

// The arc of the circle from angle `from` to `to` (radians, increasing; in
// y-down units, so from pi to 2 pi runs over the top).
QPainterPath Arc(double cx, double cy, double r, double from, double to) {
  const QRectF box(cx - r, cy - r, 2 * r, 2 * r);
  QPainterPath path;
  // Qt's angles run counter-clockwise on screen: the negatives of these.
  path.arcMoveTo(box, -from * 180 / kPi);
  path.arcTo(box, -from * 180 / kPi, -(to - from) * 180 / kPi);
  return path;
}

void Stroke(QPainter& painter, const QPainterPath& path, const QColor& colour,
            double width, Qt::PenCapStyle cap) {
  painter.strokePath(path, QPen(colour, width, Qt::SolidLine, cap));
}

}  // namespace

void AppIcon::draw(QPainter& painter, double px) {
  // No size, or one beyond any screen: nothing to draw (and no pixel count
  // of it to take).
  if (!(px > 0 && px <= 16384)) return;
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.scale(px / kUnits, px / kUnits);
  const QTransform unitsToDevice = painter.transform();

  QPainterPath tile;
  tile.addRoundedRect(QRectF(100, 100, 824, 824), 185, 185);
  painter.fillPath(tile, Colour(t.surface));
  const bool large = px > 64;
  if (large) Stroke(painter, tile, Colour(t.rule), 6, Qt::FlatCap);

  const Geometry& g = large ? kLarge : kSmall;
  const double cx = 512, cy = g.cy, r = g.r;
  Stroke(painter, Arc(cx, cy, r, kPi, 2 * kPi), Colour(t.rule), g.band,
         Qt::FlatCap);
  Stroke(painter, Arc(cx, cy, r, kPi, (1 + kReading) * kPi), Colour(t.ink2),
         g.band, Qt::FlatCap);
  QColor last = Colour(t.signal);
  last.setAlphaF(0.5f);
  Stroke(painter, Arc(cx, cy, r, (1 + kLastPart) * kPi, 2 * kPi), last, g.band,
         Qt::FlatCap);

  if (large) {
    for (int i = 0; i <= 20; ++i) {
      const double a = kPi + kPi * i / 20;
      const bool major = i % 5 == 0;
      QPainterPath tick;
      tick.moveTo(At(cx, cy, r + 38, a));
      tick.lineTo(At(cx, cy, r + (major ? 70 : 58), a));
      Stroke(painter, tick, Colour(t.ink2), major ? 8 : 5, Qt::RoundCap);
    }
  }

  QPainterPath needle;
  needle.moveTo(cx, cy);
  needle.lineTo(At(cx, cy, r - 30, (1 + kReading) * kPi));
  Stroke(painter, needle, Colour(t.signal), g.needle, Qt::RoundCap);
  QPainterPath hub;
  hub.addEllipse(QRectF(cx - 30, cy - 30, 60, 60));
  painter.fillPath(hub, Colour(t.signal));

  // The pig, its 36 x 28 box W wide, centred, on the baseline; a thin halo
  // in the tile's colour parts it from the gauge.
  const kit::PigShape shape = kit::Pig::shape(kit::Pig::fatness(kReading));
  const double s = g.pigWidth / kit::Pig::kBoxWidth;
  QTransform box;
  box.translate(512 - 18 * s, g.pigBaseline - 28 * s);
  box.scale(s, s);
  painter.save();
  painter.setTransform(box * unitsToDevice);
  const QPen halo(Colour(t.surface), 1.6, Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin);
  for (const auto& part : shape.fill) painter.strokePath(PigPath(part), halo);
  painter.restore();
  // Its eye, nostril and crease show what lies beneath: drawn on a layer
  // of its own over the pig's box, with a pixel for each of the icon's.
  const double k = px / kUnits;
  const QRect pixels =
      QTransform::fromScale(k, k)
          .mapRect(box.mapRect(
              QRectF(0, 0, kit::Pig::kBoxWidth, kit::Pig::kBoxHeight)))
          .toAlignedRect()
          .adjusted(-1, -1, 1, 1);
  const QTransform toLayer =
      box * QTransform::fromScale(k, k) *
      QTransform::fromTranslate(-pixels.x(), -pixels.y());
  painter.drawImage(QRectF(pixels.x() / k, pixels.y() / k, pixels.width() / k,
                           pixels.height() / k),
                    PigLayer(shape, Colour(t.ink), pixels.size(), toLayer));
  painter.restore();
}

QImage AppIcon::image(int px) {
  QImage image(QSize(px, px), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  draw(painter, px);
  return image;
}

QIcon AppIcon::windowIcon() {
  QIcon icon;
  for (int n : hicolorSizes) {
    if (n <= 256) icon.addPixmap(QPixmap::fromImage(image(n)));
  }
  return icon;
}

namespace {

Status WritePNG(const QImage& image, const std::string& path) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (image.isNull() || !image.save(&buffer, "PNG")) {
    return Fail("cannot encode " + path + " as PNG");
  }
  return files::WriteAtomic(
      path,
      std::string_view(bytes.constData(),
                       static_cast<std::size_t>(bytes.size())),
      0644);
}

Status MakeFolder(const std::string& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return FailErrno(ec.value(), "create " + dir);
  return {};
}

}  // namespace

Status IconSet::write(const std::string& dir) {
  if (Status made = MakeFolder(dir); !made) return made;
  for (const AppIcon::File& file : AppIcon::files) {
    Status written = WritePNG(AppIcon::image(file.pixels),
                              dir + "/" + std::string(file.name));
    if (!written) return written;
  }
  return {};
}

std::string IconSet::hicolorPath(const std::string& iconsDir, int n) {
  const std::string size = std::to_string(n);
  return iconsDir + "/hicolor/" + size + "x" + size + "/apps/" +
         AppIcon::kName + ".png";
}

Status IconSet::writeHicolor(const std::string& iconsDir) {
  for (int n : AppIcon::hicolorSizes) {
    const std::string path = hicolorPath(iconsDir, n);
    if (Status made = MakeFolder(std::filesystem::path(path).parent_path());
        !made) {
      return made;
    }
    if (Status written = WritePNG(AppIcon::image(n), path); !written) {
      return written;
    }
  }
  return {};
}

}  // namespace brevane::ui
