/*
 * Builds the card's values from a series, then lays out and paints all but the chart, which is a
 * child widget. A new series, window or space goes through rebuild, which replaces the card,
 * brings the pickers and the chart in line and has relayout compute the rectangles that painting
 * and tooltips read. The chart holds a reference to the same card object, so the card is assigned
 * in place and the chart told afterwards. Apart from that, a show event starts the reveal, or
 * uncovers the chart at once when motion is off.
 */
#include "app/ui/forecast/forecast_graph.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include "app/ui/forecast/forecast_chart_view.h"
#include "app/ui/forecast/picker2.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/reduce_motion.h"

namespace brevane::ui {
namespace {

constexpr double kCardInset = 18;
constexpr double kCardSpacing = 12;
constexpr double kPickerGap = 8;
constexpr double kLegendSpacing = 6;
constexpr int kRevealMilliseconds = 800;

const char* const kEmptyText =
    "Collecting data: the forecast appears after about 30 minutes.";

QFont HeadlineFont() { return Fonts::sans(17, Fonts::Weight::semibold); }
QFont SmallFont() { return Fonts::sans(11); }

// The rectangle is far taller than the text needs, so the width alone decides the wrapping. An
// empty text takes no height at all, not that of a blank line.
double WrappedHeight(const QString& text, const QFont& font, double width) {
  if (text.isEmpty()) return 0;
  return QFontMetricsF(font)
      .boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text)
      .height();
}

// Keeps the order of kForecastWindows, because a picked index is looked up in that array.
std::vector<QString> WindowOptions() {
  std::vector<QString> out;
  for (model::ForecastWindow w : model::kForecastWindows) {
    out.push_back(QString::fromStdString(SpacedWindow(model::rawValue(w))));
  }
  return out;
}

// Has to give the same text as WindowOptions: the picker is told its selection by text, not by
// index.
QString WindowOption(model::ForecastWindow w) {
  return QString::fromStdString(SpacedWindow(model::rawValue(w)));
}

QString SpaceOption(bool showFree) { return showFree ? "Free" : "Used"; }

// The reveal's wipe: quick at first, easing into place.
QEasingCurve RevealCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0),
                              QPointF(1, 1));
  return curve;
}

}  // namespace

// The card is built from the members, as the parameters have been moved from by then. This relies
// on series_, home_ and dates_ being declared before card_ in the class, which is the order they
// are initialised in.
ForecastGraph::ForecastGraph(kit::ForecastSeries series, bool interactive,
                             model::ForecastWindow window, std::string home,
                             const kit::Tokens::Palette& palette,
                             std::function<bool()> reduced, ForecastDates dates,
                             QWidget* parent)
    : QWidget(parent),
      series_(std::move(series)),
      interactive_(interactive),
      home_(std::move(home)),
      palette_(palette),
      reduced_(std::move(reduced)),
      dates_(std::move(dates)),
      card_(ForecastCard::build(series_, window, false, home_, dates_)) {
  // The pickers keep the dark palette whatever the card's.
  windowPicker_ = new Picker2(WindowOptions(), WindowOption(window),
                              kit::Tokens::dark, this);
  spacePicker_ = new Picker2({"Used", "Free"}, SpaceOption(false),
                             kit::Tokens::dark, this);
  chart_ = new ForecastChartView(card_, palette_, interactive_, this);
  connect(windowPicker_, &Picker2::picked, this, [this](int i) {
    if (i < 0 || i >= static_cast<int>(model::kForecastWindows.size())) return;
    const model::ForecastWindow w =
        model::kForecastWindows[static_cast<std::size_t>(i)];
    // The window is set before the signal goes out, so a host that calls window() in its handler
    // gets the new one.
    setWindow(w);
    emit windowPicked(w);
  });
  connect(spacePicker_, &Picker2::picked, this,
          [this](int i) { setShowFree(i == 1); });
  reveal_.setDuration(kRevealMilliseconds);
  reveal_.setEasingCurve(RevealCurve());
  reveal_.setStartValue(0.0);
  reveal_.setEndValue(1.0);
  connect(&reveal_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { chart_->setReveal(v.toDouble()); });
  rebuild(false);
}

ForecastGraph::~ForecastGraph() = default;

// The wish for less motion is asked for again at each call, so a change on the desktop takes
// effect at the next window change or show.
bool ForecastGraph::animated() const {
  return interactive_ && !(reduced_ && reduced_());
}

void ForecastGraph::setSeries(kit::ForecastSeries series) {
  series_ = std::move(series);
  rebuild(false);
}

void ForecastGraph::setWindow(model::ForecastWindow window) {
  if (window == card_.window) return;
  // Stored in the old card because rebuild reads the window back from there. Until setSeries
  // brings another series, the new window is drawn from the one already held.
  card_.window = window;
  rebuild(animated());
}

void ForecastGraph::setShowFree(bool showFree) {
  if (showFree == card_.showFree) return;
  card_.showFree = showFree;
  rebuild(false);
}

void ForecastGraph::rebuild(bool fade) {
  // Must come before the assignment below: the chart paints from this very card, so the old
  // picture could not be had afterwards.
  if (fade && chart_->isVisible()) chart_->holdPicture();
  // Window and space are read from the old card before it is overwritten, which is how they
  // outlast a new series.
  card_ =
      ForecastCard::build(series_, card_.window, card_.showFree, home_, dates_);
  windowPicker_->setSelected(WindowOption(card_.window));
  spacePicker_->setSelected(SpaceOption(card_.showFree));
  windowPicker_->setEnabled(card_.enough);
  spacePicker_->setEnabled(card_.enough);
  chart_->setVisible(card_.enough);
  chart_->cardChanged(fade);
  relayout();
  update();
}

void ForecastGraph::relayout() {
  const double inner = kWidth - 2 * kCardInset;
  const QSizeF wp = windowPicker_->sizeHint();
  const QSizeF sp = spacePicker_->sizeHint();
  const double pickers = wp.width() + kPickerGap + sp.width();
  // The inner width is 680 - 36 = 644; with pickers taking 250, gap included, the text wraps at
  // 644 - 12 - 250 = 382.
  const double textWidth = inner - kCardSpacing - pickers;
  const QFont small = SmallFont();
  const QFontMetricsF headline(HeadlineFont()), smallM(small);

  double y = kCardInset;
  headlineRect_ = QRectF(kCardInset, y, textWidth,
                         WrappedHeight(QString::fromStdString(card_.headline),
                                       HeadlineFont(), textWidth));
  y = headlineRect_.bottom();
  const QString caption = QString::fromStdString(card_.caption);
  captionRect_ = QRectF(kCardInset, y + 3, textWidth,
                        WrappedHeight(caption, small, textWidth));
  // An empty caption leaves y alone, so the 3 px gap above it is not spent either; the badge does
  // the same.
  if (!caption.isEmpty()) y = captionRect_.bottom();
  const QString badge =
      card_.badgeLine ? QString::fromStdString(*card_.badgeLine) : QString();
  badgeRect_ = QRectF(kCardInset, y + 3, textWidth,
                      WrappedHeight(badge, small, textWidth));
  if (!badge.isEmpty()) y = badgeRect_.bottom();

  // The pickers' text sits on the headline's first baseline.
  const double pickerTop =
      kCardInset + headline.ascent() - (smallM.ascent() + 4.5);
  // Both pickers are placed from the right edge, at 662: the space picker ends there and the
  // window picker starts the whole pair's width before it.
  const double right = kCardInset + inner;
  spacePicker_->move(static_cast<int>(right - sp.width()),
                     static_cast<int>(pickerTop));
  windowPicker_->move(static_cast<int>(right - pickers),
                      static_cast<int>(pickerTop));
  // A one-line headline can end above the pickers' lower edge, so the lower of the two decides
  // where the chart starts.
  y = std::max(y, pickerTop + wp.height()) + kCardSpacing;

  // Layout runs again on every rebuild, so old rows are dropped first; in the empty state none are
  // added and no tooltip can match.
  jumpRects_.clear();
  fullRowRect_ = keysRect_ = QRectF();
  const double line = smallM.height();
  if (card_.enough) {
    chart_->setGeometry(static_cast<int>(kCardInset), static_cast<int>(y),
                        static_cast<int>(inner), ForecastChartView::kHeight);
    y += ForecastChartView::kHeight + kCardSpacing;
    bodyRect_ = QRectF();
    double row = y;
    if (card_.practicallyFull) {
      fullRowRect_ = QRectF(kCardInset, row, inner, line);
      row += line + kLegendSpacing;
    }
    // Rectangle i belongs to jumpRows[i]; painting and tooltips index both lists with the same
    // number, so a new card needs a new layout.
    for (std::size_t i = 0; i < card_.jumpRows.size(); ++i) {
      jumpRects_.emplace_back(kCardInset, row, inner, line);
      row += line + kLegendSpacing;
    }
    // No lower than 8, the height of the band's swatch.
    keysRect_ = QRectF(kCardInset, row, inner, std::max(line, 8.0));
    y = keysRect_.bottom();
  } else {
    bodyRect_ = QRectF(kCardInset, y, inner, ForecastChartView::kHeight);
    y = bodyRect_.bottom();
  }
  // Rounded up so the bottom inset is not cut: 430.4 + 18 gives 449.
  setFixedSize(kWidth, static_cast<int>(std::ceil(y + kCardInset)));
}

void ForecastGraph::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), Colour(palette_.surface));
  p.setPen(Colour(palette_.ink));
  p.setFont(HeadlineFont());
  p.drawText(headlineRect_, Qt::TextWordWrap,
             QString::fromStdString(card_.headline));
  const QFont small = SmallFont();
  const QFontMetricsF m(small);
  p.setFont(small);
  p.setPen(Colour(palette_.ink2));
  p.drawText(captionRect_, Qt::TextWordWrap,
             QString::fromStdString(card_.caption));
  if (card_.badgeLine) {
    p.drawText(badgeRect_, Qt::TextWordWrap,
               QString::fromStdString(*card_.badgeLine));
  }

  if (!card_.enough) {
    QPen dashed(Colour(palette_.rule), 1);
    dashed.setDashPattern({4, 4});
    p.setPen(dashed);
    // The pen is centred on its path, so half a pixel inwards keeps the whole 1 px stroke inside
    // the rectangle.
    p.drawRoundedRect(bodyRect_.adjusted(0.5, 0.5, -0.5, -0.5),
                      kit::Tokens::radius, kit::Tokens::radius);
    p.setFont(Fonts::sans(13));
    p.setPen(Colour(palette_.ink2));
    p.drawText(bodyRect_, Qt::AlignCenter, kEmptyText);
    return;
  }

  if (card_.practicallyFull) {
    // Each row is one line high, so a long text is elided, not wrapped. Font and pen are still the
    // caption's.
    p.drawText(fullRowRect_, Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(QString::fromStdString(*card_.practicallyFull),
                            Qt::ElideRight, fullRowRect_.width()));
  }
  for (std::size_t i = 0; i < jumpRects_.size(); ++i) {
    p.drawText(jumpRects_[i], Qt::AlignLeft | Qt::AlignVCenter,
               m.elidedText(card_.jumpRows[i].text, Qt::ElideRight,
                            jumpRects_[i].width()));
  }

  // The keys, right to left from the trailing end.
  struct Key {
    QColor colour;
    QSizeF swatch;
    QString text;
  };
  QColor trend =
      Colour(card_.projection.filling ? palette_.signal : palette_.ink2);
  std::vector<Key> keys{{Colour(palette_.ink), {14, 1.5}, "measured"},
                        {trend, {14, 1.5}, "trend"}};
  if (card_.band) {
    // A copy, so that the trend's own key stays opaque.
    QColor band = trend;
    band.setAlphaF(0.12f);
    keys.push_back({band, {14, 8}, QString::fromStdString(card_.fanLegend)});
  }
  double x = keysRect_.right();
  const double mid = keysRect_.center().y();
  // Walks backwards because only the right edge is fixed. From 662, a text 40 wide starts at 622,
  // its swatch spans 602 to 616, and the next text ends at 584.
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    const double w = m.horizontalAdvance(key->text);
    x -= w;
    p.setPen(Colour(palette_.ink2));
    // Drawn by baseline: with ascent 10 and descent 2 it lies 4 below the middle, which centres
    // the text on the swatch.
    p.drawText(QPointF(x, mid + (m.ascent() - m.descent()) / 2), key->text);
    x -= 6 + key->swatch.width();
    p.fillRect(QRectF(x, mid - key->swatch.height() / 2, key->swatch.width(),
                      key->swatch.height()),
               key->colour);
    x -= 18;
  }
}

void ForecastGraph::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Stops a run left from an earlier show, which would otherwise go on moving the reveal after it
  // is set below.
  reveal_.stop();
  if (!animated()) {
    chart_->setReveal(1);
    return;
  }
  // Covered before the animation starts, so the chart does not appear whole first.
  chart_->setReveal(0);
  reveal_.start();
}

bool ForecastGraph::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    // The rows are painted, not widgets of their own, so the one under the pointer is found by its
    // rectangle.
    for (std::size_t i = 0; i < jumpRects_.size(); ++i) {
      if (jumpRects_[i].contains(help->pos()) &&
          !card_.jumpRows[i].tooltip.isEmpty()) {
        QToolTip::showText(help->globalPos(),
                           PlainToolTip(card_.jumpRows[i].tooltip), this);
        return true;
      }
    }
    QToolTip::hideText();
    // Ignoring the event lets it pass on to the parent, while returning true keeps QWidget's own
    // handling out.
    event->ignore();
    return true;
  }
  return QWidget::event(event);
}

}  // namespace brevane::ui
