#include "app/ui/explain/share_picture.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/format/format.h"
#include "app/format/whole_bytes.h"
#include "app/ui/explain/explain_panel.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/hatch.h"
#include "app/ui/style/plain_text.h"

namespace brevane::ui {
namespace {

namespace Instrument = kit::Instrument;

// The picture's geometry: a 1 px margin left and right, the labels above
// the folder bar, bars 26 high with 44 below the folder bar.
constexpr double kPictureX0 = 1;
constexpr double kPictureY0 = 34;
constexpr double kPictureBar = 26;
constexpr double kPictureGap = 44;
// Labels sit on this line; their brackets span y 17 to 27.
constexpr double kLabelBottom = 13;
constexpr double kBracketTop = 17;
constexpr double kBracketMid = 22;
constexpr double kBracketBottom = 27;

QColor SharePictureColour(const kit::RGB& rgb, double opacity = 1) {
  QColor colour = Colour(rgb);
  colour.setAlphaF(static_cast<float>(opacity));
  return colour;
}

QString SizeText(double bytes) {
  return QString::fromStdString(kit::Format::size(kit::wholeBytes(bytes)));
}

QRectF Box(const Instrument::Rect& r) {
  return QRectF(r.x0, r.y0, std::max(r.x1 - r.x0, 0.0), r.y1 - r.y0);
}

// The hatching over a part of a bar; a part of no width has none.
void HatchBox(QPainter& painter, const QRectF& box) {
  if (!(box.width() > 0) || !(box.height() > 0)) return;
  QPainterPath shape;
  shape.addRect(box);
  Hatch::fill(painter, shape);
}

void Ribbon(QPainter& painter, const Instrument::ExplainRow& row,
            const kit::RGB& ink2) {
  const auto [a, b] = row.from;
  const double top = row.ribbonTop, bottom = row.ribbonBottom;
  const double m = (top + bottom) / 2;
  QPainterPath path;
  path.moveTo(a, top);
  path.cubicTo(a, m, row.slice.x0, m, row.slice.x0, bottom);
  path.lineTo(row.slice.x1, bottom);
  path.cubicTo(row.slice.x1, m, b, m, b, top);
  path.closeSubpath();
  painter.fillPath(path, SharePictureColour(ink2, 0.18));
  painter.strokePath(path, QPen(SharePictureColour(ink2, 0.5), 0.75));
}

// A size label over the part from x0 to x1 with its dimension bracket:
// centred over the part when it fits, else from the part's left end (or
// further left, to end at the picture's right edge).
void Dimension(QPainter& painter, double x0, double x1, double width,
               const QString& text, const QColor& colour) {
  QPainterPath bracket;
  bracket.moveTo(x0, kBracketTop);
  bracket.lineTo(x0, kBracketBottom);
  bracket.moveTo(x1, kBracketTop);
  bracket.lineTo(x1, kBracketBottom);
  bracket.moveTo(x0, kBracketMid);
  bracket.lineTo(x1, kBracketMid);
  painter.strokePath(bracket, QPen(colour, 1));

  const QFont font = Fonts::mono(11);
  const QFontMetricsF metrics(font);
  const double w = metrics.horizontalAdvance(text);
  const double h = metrics.height();
  const double left =
      x1 - x0 >= w ? (x0 + x1) / 2 - w / 2 : std::min(width - w, x0);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(QRectF(left, kLabelBottom - h, w, h),
                   Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, text);
}

}  // namespace

SharePicture::SharePicture(kit::Instrument::ExplainInput input, bool preview,
                           kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), input_(std::move(input)), preview_(preview), t_(t) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFixedHeight(heightFor(input_));
  setAccessibleName(
      OutsideText(Instrument::explainCaption(input_, /*unit=*/1)));
}

int SharePicture::heightFor(const kit::Instrument::ExplainInput& input) {
  const int rows =
      std::min(static_cast<int>(input.places.size()), Instrument::kExplainRows);
  return rows == 0 ? 82 : 48 * rows + 104;
}

void SharePicture::setPreview(bool preview) {
  if (preview == preview_) return;
  preview_ = preview;
  update();
}

void SharePicture::paint(QPainter& painter, QSizeF size,
                         const kit::Instrument::ExplainInput& input,
                         bool preview, const kit::Tokens::Palette& t) {
  const double W = size.width();
  // A folder of size 0 with no sharing places (an empty folder where
  // folders hold no blocks) has no scale: the layout then gives every part
  // zero width at x0, so the picture is a bar of no width and "frees ≈ 0 B"
  // at the left, and no coordinate is NaN or infinite.
  const Instrument::ExplainLayout layout = Instrument::explainLayout(
      input, W - 2, kPictureX0, kPictureY0, kPictureBar, kPictureGap);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  const QColor ink2 = SharePictureColour(t.ink2);
  for (const Instrument::ExplainRow& row : layout.rows) {
    Ribbon(painter, row, t.ink2);
    painter.fillRect(Box(row.whole), SharePictureColour(t.size[1]));
    const QRectF slice = Box(row.slice);
    HatchBox(painter, slice);
    painter.strokePath(
        [&] {
          QPainterPath p;
          p.addRect(slice);
          return p;
        }(),
        QPen(ink2, 1));
    const QString label = OutsideText(ExplainPanel::tilde(row.place.path)) +
                          " \u00B7 " + SizeText(row.place.total);
    const QFont font = Fonts::mono(11);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(SharePictureColour(t.ink));
    painter.drawText(QRectF(kPictureX0, row.whole.y1 + 4,
                            metrics.horizontalAdvance(label), metrics.height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, label);
  }

  const QRectF shared = Box(layout.shared);
  HatchBox(painter, shared);
  QPainterPath sharedOutline;
  sharedOutline.addRect(shared);
  painter.strokePath(sharedOutline, QPen(ink2, 1));

  QRectF free = Box(layout.free);
  if (preview) free.setWidth(0);
  painter.fillRect(free, SharePictureColour(t.free));

  if (!preview) {
    Dimension(painter, layout.free.x0, layout.free.x1, W,
              "frees \u2248 " + SizeText(input.exclusive),
              SharePictureColour(t.free));
  }
  if (layout.shared.x0 < layout.shared.x1) {
    Dimension(
        painter, layout.shared.x0, layout.shared.x1, W,
        SizeText(std::max(input.distinct - input.exclusive, 0.0)) + " shared",
        ink2);
  }
  painter.restore();
}

void SharePicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paint(painter, QSizeF(size()), input_, preview_, t_);
}

}  // namespace brevane::ui
