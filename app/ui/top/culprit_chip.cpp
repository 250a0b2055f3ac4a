/*
 * Measures and paints the capsules of the growth strip. CulpritChipLook::of turns a culprit into
 * texts and a size without a widget; CulpritChip keeps that look and paints it from left to right.
 * The measuring and the painting each spell out the same parts, gaps and fonts, so a change to one
 * needs the same change in the other. MoreChip shares the fonts, padding and capsule shape.
 */
#include "app/ui/top/culprit_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/chart/growth_color.h"
#include "app/format/format.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/theme.h"
#include "app/ui/top/culprits_strip.h"

namespace brevane::ui {
namespace {

constexpr int kChipPadX = 8;
constexpr int kChipPadY = 3;
constexpr int kChipSpacing = 5;
constexpr int kDot = 6;
constexpr char kApproximate[] = "approximate";

QFont NameFont() { return Fonts::sans(11); }
QFont GrowthFont() { return Fonts::sans(11, Fonts::Weight::medium); }
QFont NoteFont() { return Fonts::sans(10); }

// Rounded up, so a fractional advance still fits: 41.2 becomes 42.
int Width(const QFontMetricsF& metrics, const QString& text) {
  return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
}

int Height(const QFont& font) {
  return static_cast<int>(std::ceil(QFontMetricsF(font).height()));
}

// A capsule filling box, a pixel's half inside it so its stroke is sharp.
void Capsule(QPainter& painter, const QRectF& box) {
  // A radius of half the height makes the ends half circles: a box 20 high gives 19 inside and a
  // radius of 9.5. The painter's current pen and brush are used.
  const QRectF inner = box.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.drawRoundedRect(inner, inner.height() / 2, inner.height() / 2);
}

QColor White(double opacity) {
  QColor white(Qt::white);
  white.setAlphaF(static_cast<float>(opacity));
  return white;
}

}  // namespace

CulpritChipLook CulpritChipLook::of(const kit::Culprit& culprit,
                                    const std::optional<std::string>& root) {
  CulpritChipLook look;
  auto [name, extra] = CulpritsStrip::chipText(culprit, root);
  look.name = OutsideText(name);
  if (extra) look.extra = OutsideText(*extra);
  look.unsure = culprit.unsure.value_or(false);
  std::string growth =
      kit::Format::signedSize(culprit.delta, culprit.approx.value_or(false));
  // Added before the width is measured below, so the sign has its room in the chip.
  if (look.unsure) growth = "\u2248 " + growth;
  look.growth = QString::fromStdString(growth);
  look.help = OutsideText(CulpritsStrip::helpText(culprit));

  const QFontMetricsF nameMetrics(NameFont());
  const QFontMetricsF noteMetrics(NoteFont());
  // The extra pixel leaves room for rounding between QFontMetricsF, which measures, and
  // QFontMetrics, which cuts: 100.3 gives 102. A name 300 wide is held to 230 and loses its
  // middle.
  look.nameWidth = std::min(Width(nameMetrics, look.name) + 1, kMaxNameWidth);
  look.shownName = QFontMetrics(NameFont())
                       .elidedText(look.name, Qt::ElideMiddle, look.nameWidth);
  // A name of 60 and a growth of 40 make 6 + 5 + 60 + 5 + 40 = 116, or 132 with the padding; a
  // note of 30 adds 35, its gap included.
  int width = kDot + kChipSpacing + look.nameWidth + kChipSpacing +
              Width(QFontMetricsF(GrowthFont()), look.growth);
  if (look.extra) width += kChipSpacing + Width(noteMetrics, *look.extra);
  if (look.unsure) width += kChipSpacing + Width(noteMetrics, kApproximate);
  // The note font counts only when a note is shown.
  const int height =
      std::max({kDot, Height(NameFont()), Height(GrowthFont()),
                look.extra || look.unsure ? Height(NoteFont()) : 0});
  look.size = QSize(width + 2 * kChipPadX, height + 2 * kChipPadY);
  return look;
}

CulpritChip::CulpritChip(CulpritChipLook look, bool zooms, QWidget* parent)
    : QAbstractButton(parent), look_(std::move(look)), zooms_(zooms) {
  setToolTip(PlainToolTip(look_.help));
  setAccessibleName(look_.help);
  // A chip that zooms takes focus by Tab but not by a click. One that does not is still a button
  // and still emits clicked.
  setFocusPolicy(zooms_ ? Qt::TabFocus : Qt::NoFocus);
  setCursor(zooms_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void CulpritChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(White(look_.unsure ? 0.04 : 0.07));
  Capsule(painter, QRectF(rect()));

  const QColor grow = Colour(kit::GrowthColor::grow);
  const QColor text = look_.unsure ? Theme::dim() : Theme::text();
  const double mid = height() / 2.0;
  double x = kChipPadX;
  // Centred on the chip's height: in a chip 20 high the dot runs from 7 to 13.
  const QRectF dot(x, mid - kDot / 2.0, kDot, kDot);
  if (look_.unsure) {
    painter.setPen(QPen(Theme::faint(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(dot.adjusted(0.5, 0.5, -0.5, -0.5));
  } else {
    painter.setPen(Qt::NoPen);
    painter.setBrush(grow);
    painter.drawEllipse(dot);
  }
  x += kDot + kChipSpacing;
  // Each call moves x past its text and one gap, so the calls must keep the order in which the
  // widths were added up: name, growth, extra, approximate.
  auto draw = [&](const QString& s, const QFont& font, const QColor& colour,
                  double width) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(QRectF(x, 0, width, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, s);
    x += width + kChipSpacing;
  };
  // Draws the cut name in the width it was cut to, not the full name.
  draw(look_.shownName, NameFont(), text, look_.nameWidth);
  draw(look_.growth, GrowthFont(), text,
       Width(QFontMetricsF(GrowthFont()), look_.growth));
  const QFontMetricsF noteMetrics(NoteFont());
  if (look_.extra) {
    draw(*look_.extra, NoteFont(), Theme::faint(),
         Width(noteMetrics, *look_.extra));
  }
  if (look_.unsure) {
    draw(kApproximate, NoteFont(), Theme::faint(),
         Width(noteMetrics, kApproximate));
  }
}

MoreChip::MoreChip(QWidget* parent) : QWidget(parent) {}

QString MoreChip::text(std::size_t n) {
  return "+" + QString::number(n) + " more";
}

// Depends on the number alone, so it can be asked before the chip is filled; 3 is measured as "+3
// more".
QSize MoreChip::sizeFor(std::size_t n) {
  const QFont font = GrowthFont();
  return {Width(QFontMetricsF(font), text(n)) + 2 * kChipPadX,
          Height(font) + 2 * kChipPadY};
}

// An empty list is not hidden: it reads "+0 more". The tooltip puts each culprit on its own line,
// while the accessible name joins them with semicolons.
void MoreChip::set(const std::vector<kit::Culprit>& rest) {
  count_ = rest.size();
  text_ = text(count_);
  QStringList help;
  for (const kit::Culprit& c : rest) {
    help << OutsideText(CulpritsStrip::helpText(c));
  }
  setToolTip(PlainToolTip(help.join('\n')));
  setAccessibleName(QString::number(count_) +
                    " more growing: " + help.join("; "));
  update();
}

void MoreChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(White(0.18), 1));
  painter.setBrush(Qt::NoBrush);
  Capsule(painter, QRectF(rect()));
  painter.setFont(GrowthFont());
  // The outline's pen is replaced here, since text is drawn in the pen's colour.
  painter.setPen(Theme::dim());
  painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

}  // namespace brevane::ui
