/*
 * Draws a mock menu bar with the app's label in it and, when built open, the menu-bar panel below.
 * The bar, the label and the filled box behind the panel are painted by hand in paintEvent, while
 * the panel and its outline are child widgets that Qt paints on top afterwards. resizeEvent places
 * both children, and paintEvent takes the box from the panel's geometry, so the resize has to come
 * before the paint. The label's figures are read from the model afresh at each paint.
 */
#include "app/offscreen/menu_bar_snapshot.h"

#include <QPainter>
#include <QPainterPath>

#include "app/bundle/update_log.h"
#include "app/offscreen/sheet_composition.h"
#include "app/texts/status_text.h"
#include "app/ui/main/menu_bar_panel.h"
#include "app/ui/pig/disk_facts_stand_in.h"
#include "app/ui/pig/tray_icon_image.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"

namespace brevane::ui {
namespace {

constexpr int kFontPixels = 13;
constexpr int kPadX = 14;
constexpr int kItemGap = 16;
constexpr char kClock[] = "Fri 9 Oct  09:41";

QColor Gray(double r, double g, double b) {
  return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g),
                          static_cast<float>(b));
}

DiskFacts FactsOf(const model::AppModel& m) {
  return {m.avail(), m.capacity(), m.forecast()};
}

}  // namespace

MenuBarSnapshot::MenuBarSnapshot(model::AppModel& model,
                                 kit::MenuBarStyle style, bool open,
                                 Appearance scheme, QWidget* parent)
    : QWidget(parent),
      model_(model),
      style_(style),
      scheme_(scheme),
      palette_(TokensFor(scheme)) {
  // Closed, panel_ and outline_ both stay null; resizeEvent and paintEvent test panel_ alone.
  if (!open) return;
  panel_ = new MenuBarPanel(model, true, {}, palette_, this);
  outline_ = new PaintedLayer(Colour(palette_.rule), 10, this);
}

QImage MenuBarSnapshot::labelImage(int px) const {
  const DiskFacts facts = FactsOf(model_);
  return TrayImage(DisplayFatness(facts), MenuBarBadge(facts, kit::processEnv),
                   px, TrayColoursFor(scheme_));
}

std::optional<std::string> MenuBarSnapshot::labelText() const {
  return kit::StatusText::menuBar(style_, model_.avail(), model_.forecast());
}

void MenuBarSnapshot::resizeEvent(QResizeEvent*) {
  if (panel_ == nullptr) return;
  const QSize ideal = panel_->sizeHint();
  const int width = MenuBarPanel::kWidth;
  // The panel gets its ideal height or what is left below the bar, whichever is less: in a widget
  // 440 high that is at most 440 − 30 − 6 = 404. In one lower than 36 the room is 0, not negative.
  const int height =
      std::min(ideal.height(), std::max(0, this->height() - kBarHeight - kGap));
  const QRect box(this->width() - kPanelInset - width, kBarHeight + kGap, width,
                  height);
  panel_->setGeometry(box);
  outline_->setGeometry(box);
  // Both children have the same box, so the outline has to lie above the panel to be seen.
  outline_->raise();
}

void MenuBarSnapshot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.fillRect(rect(), Colour(palette_.bg));
  const bool dark = scheme_ == Appearance::dark;
  const QColor ink = dark ? Qt::white : Qt::black;
  const QRect bar(0, 0, width(), kBarHeight);
  painter.fillRect(bar, dark ? Gray(0.13, 0.14, 0.17) : Gray(0.93, 0.93, 0.94));

  // Right to left: the clock, the three symbols, the app's label.
  const QFont font = Fonts::sans(kFontPixels, Fonts::Weight::medium);
  painter.setFont(font);
  painter.setPen(ink);
  const QFontMetricsF metrics(font);
  // The right edge of the next item; each one drawn moves it left by its width and the gap. At
  // width 760 the clock ends at 746.
  double right = width() - kPadX;
  const double clockWidth = metrics.horizontalAdvance(kClock);
  painter.drawText(QRectF(right - clockWidth, 0, clockWidth, kBarHeight),
                   Qt::AlignCenter, kClock);
  right -= clockWidth + kItemGap;
  for (Glyphs::Symbol symbol :
       {Glyphs::Symbol::magnifyingGlass, Glyphs::Symbol::battery75Percent,
        Glyphs::Symbol::wifi}) {
    const QSizeF size = Glyphs::size(symbol, kFontPixels);
    Glyphs::draw(painter, symbol,
                 QRectF(right - size.width(), (kBarHeight - size.height()) / 2,
                        size.width(), size.height()),
                 ink, Fonts::Weight::medium);
    right -= size.width() + kItemGap;
  }
  // The label: the pig, then its text, on a faint rounded plate.
  constexpr int kPig = 16;
  const std::optional<std::string> text = labelText();
  const QString title = text ? QString::fromStdString(*text) : QString();
  // The 4 is the gap between pig and text, left out with the text so that the plate then fits the
  // pig alone.
  const double textWidth =
      title.isEmpty() ? 0 : metrics.horizontalAdvance(title) + 4;
  const double labelWidth = kPig * 25.0 / 16 + textWidth;
  // The extra 16 are 8 of padding at each end; a height of 20 in the bar's 30 leaves 5 above and
  // below.
  const QRectF plate(right - labelWidth - 16, (kBarHeight - 20) / 2.0,
                     labelWidth + 16, 20);
  QColor faint = ink;
  faint.setAlphaF(0.14f);
  QPainterPath rounded;
  rounded.addRoundedRect(plate, 5, 5);
  painter.fillPath(rounded, faint);
  const double scale = painter.device()->devicePixelRatioF();
  // The pig is 16 × 25 ÷ 16 = 25 points wide, made in whole device pixels: 50 at scale 2, 38 at
  // scale 1.5. pigSide turns the rounded count back into points, 38 ÷ 1.5 ≈ 25.3, so that the text
  // starts where the picture really ends.
  const int px = static_cast<int>(std::lround(kPig * 25.0 / 16 * scale));
  QImage pig = labelImage(px);
  pig.setDevicePixelRatio(scale);
  const double pigSide = px / scale;
  painter.drawImage(QPointF(plate.left() + 8, (kBarHeight - pigSide) / 2), pig);
  if (!title.isEmpty()) {
    painter.drawText(
        QRectF(plate.left() + 8 + pigSide + 4, 0, textWidth, kBarHeight),
        Qt::AlignVCenter | Qt::AlignLeft, title);
  }
  // The panel's box: the surface, which the panel paints over.
  if (panel_ != nullptr) {
    QPainterPath box;
    box.addRoundedRect(QRectF(panel_->geometry()), 10, 10);
    painter.fillPath(box, Colour(palette_.surface));
  }
}

}  // namespace brevane::ui
