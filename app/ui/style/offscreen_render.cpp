#include "app/ui/style/offscreen_render.h"

#include <QBuffer>
#include <QColorSpace>
#include <QCoreApplication>
#include <QLayout>
#include <QSaveFile>
#include <cmath>
#include <filesystem>

namespace brevane::ui {

void PrepareUnshown(QWidget& widget, std::optional<QSize> points) {
  widget.setAttribute(Qt::WA_DontShowOnScreen);
  if (!widget.isWindow()) widget.setParent(nullptr);
  widget.ensurePolished();
  // A frame is exact, whatever the least size the layout asks for; the
  // ideal size is the size hint, else the size the widget gave itself.
  const QSize ideal =
      widget.sizeHint().isValid() ? widget.sizeHint() : widget.size();
  widget.setFixedSize(points.value_or(ideal.expandedTo(QSize(1, 1))));
  widget.show();
  // Showing and laying out post more layout requests and resizes; deliver
  // them until none is left (deferred deletions stay queued).
  for (int round = 0; round < 4; ++round) {
    if (QLayout* layout = widget.layout()) layout->activate();
    QCoreApplication::sendPostedEvents();
  }
}

QImage RenderImage(QWidget& widget, double scale,
                   std::optional<QColor> background) {
  const QSize pixels(static_cast<int>(std::lround(widget.width() * scale)),
                     static_cast<int>(std::lround(widget.height() * scale)));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) return image;
  image.setDevicePixelRatio(scale);
  image.fill(background.value_or(Qt::transparent));
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  image.setColorSpace(QColorSpace::SRgb);
  return image;
}

QImage RenderUnshown(QWidget& widget, std::optional<QSize> points, double scale,
                     std::optional<QColor> background) {
  PrepareUnshown(widget, points);
  return RenderImage(widget, scale, background);
}

namespace {

// Whether no pixel lets anything through.
bool Opaque(const QImage& image) {
  if (!image.hasAlphaChannel()) return true;
  const QImage argb =
      image.format() == QImage::Format_ARGB32_Premultiplied ||
              image.format() == QImage::Format_ARGB32
          ? image
          : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x)
      if (qAlpha(row[x]) != 255) return false;
  }
  return true;
}

}  // namespace

QByteArray PNGBytes(const QImage& image) {
  QByteArray bytes;
  if (image.isNull()) return bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // An opaque picture is written without its alpha channel: the same
  // pixels, in half the writer's time.
  if (image.hasAlphaChannel() && Opaque(image)) {
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "PNG");
  } else {
    image.save(&buffer, "PNG");
  }
  return bytes;
}

Status WritePNG(const std::string& path, const QImage& image) {
  const QByteArray bytes = PNGBytes(image);
  if (bytes.isEmpty()) return Fail("PNG rendering unavailable");
  std::error_code ec;
  const std::filesystem::path parent =
      std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  if (ec) return Fail("cannot write " + path + ": " + ec.message());
  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
      !file.commit()) {
    return Fail("cannot write " + path + ": " +
                file.errorString().toStdString());
  }
  return {};
}

}  // namespace brevane::ui
