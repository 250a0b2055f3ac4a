/*
 * Paints a two-line button whose texts shrink with its width. refresh() copies the banner, status
 * line and mark colour out of the model, and everything else works from those copies. The size
 * hints, the cutting of the texts and the painting all measure through StatusLayout, which keeps
 * them in agreement. Nothing here listens to the model, so the button's owner has to call
 * refresh() when the model changes.
 */
#include "app/ui/top/forecast_status_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/model/app_model.h"
#include "app/texts/status_text.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/plot_text.h"

namespace brevane::ui {
namespace {

constexpr double kMarkWidth = 2;
constexpr double kMarkHeight = 15;
constexpr double kPartSpacing = 8;
constexpr double kLineSpacing = 2;
constexpr int kGlyphPixels = 11;
// What a squeezed banner keeps of its text, ellipsis included: a word's
// start, so that "Full…" still reads apart from "Not…".
constexpr double kLeastBannerWidth = 40;

QFont BannerFont() { return Fonts::sans(14, Fonts::Weight::medium); }
QFont StatusFont() { return Fonts::mono(11); }

// Where the two lines lie, from the texts' widths.
struct StatusLayout {
  double bannerWidth = 0;
  QSizeF glyph;
  double firstHeight = 0;
  double statusWidth = 0;
  double statusHeight = 0;

  // Measures exactly the texts it is given. The size hints pass the whole texts, while
  // paintEvent() passes the cut ones, so the same arithmetic serves both.
  StatusLayout(const QString& banner, const QString& status) {
    const QFontMetricsF bannerMetrics(BannerFont());
    const QFontMetricsF statusMetrics(StatusFont());
    bannerWidth = bannerMetrics.horizontalAdvance(banner);
    glyph = Glyphs::size(Glyphs::Symbol::chartXYAxisLine, kGlyphPixels);
    // The tallest of mark, text and glyph sets the line's height, so none of them sticks out of
    // it.
    firstHeight =
        std::max({kMarkHeight, bannerMetrics.height(), glyph.height()});
    statusWidth = statusMetrics.horizontalAdvance(status);
    statusHeight = statusMetrics.height();
  }
  // The first line's width around a banner of the given width.
  double firstWidth(double banner) const {
    // A banner of 100 gives 2 + 8 + 100 + 8 = 118 plus the glyph's width.
    return kMarkWidth + kPartSpacing + banner + kPartSpacing + glyph.width();
  }
  int height() const {
    return static_cast<int>(
        std::ceil(firstHeight + kLineSpacing + statusHeight));
  }
  QSize size() const {
    return {static_cast<int>(
                std::ceil(std::max(firstWidth(bannerWidth), statusWidth))),
            height()};
  }
  QSize leastSize() const {
    // A banner shorter than the least width keeps its own width, so no empty room is asked for.
    // The status line has no say here and is cut to whatever width results.
    const double banner = std::min(bannerWidth, kLeastBannerWidth);
    return {static_cast<int>(std::ceil(firstWidth(banner))), height()};
  }
  // The room the banner has when the button is width wide.
  double bannerRoom(double width) const {
    // With a glyph 12 wide, a button of 150 leaves 150 - 30 = 120 for the banner. Below 30 the
    // room is held at 0 and not negative.
    return std::max(0.0, width - firstWidth(0));
  }
};

}  // namespace

// The palette is a const copy, so the colours stay the same for the button's whole life. The model
// is a reference and must outlive the button.
ForecastStatusButton::ForecastStatusButton(model::AppModel& model,
                                           kit::Tokens::Palette t,
                                           QWidget* parent)
    : QAbstractButton(parent), model_(model), t_(t) {
  setToolTip(PlainToolTip(kHelp));
  setAccessibleDescription(kHelp);
  setFocusPolicy(Qt::NoFocus);
  // Never wider than its texts, narrower when the row needs the room.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  connect(this, &QAbstractButton::clicked, this,
          [this] { model_.setShowForecast(true); });
  refresh();
}

QColor ForecastStatusButton::markColour(
    const std::optional<kit::Forecast>& forecast,
    const kit::Tokens::Palette& t) {
  // No window is passed here, whereas bannerText() passes the model's. The colour therefore does
  // not follow the window on show, and text and mark can rest on different rates.
  const std::optional<kit::StatusText::Banner> banner =
      kit::StatusText::banner(forecast, std::nullopt);
  if (!banner) return Colour(t.rule);
  switch (banner->tone) {
    case kit::StatusText::Tone::ok:
      return Colour(t.rule);
    case kit::StatusText::Tone::watch:
      return Colour(t.ink2);
    case kit::StatusText::Tone::warn:
    case kit::StatusText::Tone::critical:
      return Colour(t.signal);
  }
  // Reached for a tone outside the enumerators, which is then coloured like no forecast.
  return Colour(t.rule);
}

std::string ForecastStatusButton::bannerText(const model::AppModel& model) {
  const std::optional<std::string> window = model.badgeWindow();
  const std::optional<kit::StatusText::Banner> banner =
      kit::StatusText::banner(model.forecast(), window);
  return banner ? banner->text : kCollecting;
}

void ForecastStatusButton::refresh() {
  const QString banner = Q(bannerText(model_));
  const QString status = Q(model_.statusLine());
  const QColor mark = markColour(model_.forecast(), t_);
  // Returning early spares a repaint, and the first call from the constructor passes through
  // because the stored status or banner is still empty.
  if (banner == banner_ && status == status_ && mark == mark_) return;
  // The size hints depend on the two texts alone. A new colour needs a repaint but no new layout
  // of the row.
  const bool resized = banner != banner_ || status != status_;
  banner_ = banner;
  status_ = status;
  mark_ = mark;
  // Holds both texts whole, even when the screen shows them cut.
  setAccessibleName(banner_ + ", " + status_);
  if (resized) updateGeometry();
  update();
}

QSize ForecastStatusButton::sizeHint() const {
  return StatusLayout(banner_, status_).size();
}

QSize ForecastStatusButton::minimumSizeHint() const {
  return StatusLayout(banner_, status_).leastSize();
}

QString ForecastStatusButton::shownBanner() const {
  const StatusLayout layout(banner_, status_);
  // Whole while it fits: the eliding measure rounds differently from the
  // layout's.
  if (layout.bannerWidth <= layout.bannerRoom(width())) return banner_;
  return QFontMetricsF(BannerFont())
      .elidedText(banner_, Qt::ElideRight, layout.bannerRoom(width()));
}

QString ForecastStatusButton::shownStatus() const {
  const StatusLayout layout(banner_, status_);
  // The status line starts at the left edge under the mark, so it has the full width and not just
  // the banner's room.
  if (layout.statusWidth <= width()) return status_;
  return QFontMetricsF(StatusFont())
      .elidedText(status_, Qt::ElideRight, width());
}

void ForecastStatusButton::paintEvent(QPaintEvent*) {
  const QString banner = shownBanner();
  const QString status = shownStatus();
  // Laid out from the cut texts, so that the glyph follows right after the banner as it is drawn.
  const StatusLayout layout(banner, status);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double mid = layout.firstHeight / 2;
  painter.fillRect(QRectF(0, mid - kMarkHeight / 2, kMarkWidth, kMarkHeight),
                   mark_);
  double x = kMarkWidth + kPartSpacing;
  painter.setFont(BannerFont());
  painter.setPen(Colour(t_.ink));
  // The extra pixel keeps rounding from clipping the last letter, as drawText() clips to its
  // rectangle.
  painter.drawText(QRectF(x, 0, layout.bannerWidth + 1, layout.firstHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, banner);
  x += layout.bannerWidth + kPartSpacing;
  Glyphs::draw(
      painter, Glyphs::Symbol::chartXYAxisLine,
      QRectF(QPointF(x, mid - layout.glyph.height() / 2), layout.glyph),
      Colour(t_.ink2));
  painter.setFont(StatusFont());
  painter.setPen(Colour(t_.ink2));
  painter.drawText(QRectF(0, layout.firstHeight + kLineSpacing,
                          layout.statusWidth + 1, layout.statusHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, status);
}

}  // namespace brevane::ui
