/*
 * Paints the forecast chart from a finished ForecastCard and turns pointer moves into a readout.
 * ChartPainter draws the single parts, and paintLayer calls them in an order that decides what
 * covers what. The result is cached in layer_; paintEvent puts it on screen, blended with the
 * previous picture during a fade, and draws the readout on top. After the card changes,
 * cardChanged must be called to drop the cache, and for a fade holdPicture must be called before
 * the change. Painting and pointer handling share plot(), so both use the same geometry.
 */
#include "app/ui/forecast/forecast_chart_view.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/format/format.h"
#include "app/format/whole_bytes.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/glyphs.h"

namespace brevane::ui {
namespace FC = kit::ForecastChart;
namespace {

constexpr double kChartTop = 6;
constexpr double kLabelGap = 4;
// Used by axes() to draw the labels and by plot() to measure them, so the left and bottom margins
// fit the text.
constexpr int kAxisFont = 10;
constexpr int kFadeMilliseconds = 400;
// Where the future starts on a split axis, and the break's covered band.
constexpr double kFutureX = 0.59;
// Fractions along the axis, which px() turns into pixels. The band ends at 0.584, just short of
// kFutureX at 0.59, so it does not hide where the projection resumes.
constexpr double kBreakFrom = 0.556;
constexpr double kBreakTo = 0.584;

QColor Alpha(const kit::RGB& rgb, double opacity) {
  QColor c = Colour(rgb);
  c.setAlphaF(static_cast<float>(opacity));
  return c;
}

// Negative values are raised to 0 before the conversion to whole bytes.
QString SizeText(double bytes) {
  return QString::fromStdString(
      kit::Format::size(kit::wholeBytes(std::max(bytes, 0.0))));
}

// The (x, used) points of a projected segment: from the last sample, level
// across the break, then on from the future's side.
std::vector<std::pair<double, double>> SegmentPoints(
    const FC::Segment& g, const kit::ForecastAxis& axis) {
  // On a split axis a segment from 400 GB to 500 GB becomes (x of the last sample, 400), (0.59,
  // 400) and (x of the end, 500). The level piece stands for no time, so the slope is drawn on the
  // future's side only. Without a split there are two points.
  std::vector<std::pair<double, double>> points{
      {axis.x(g.from.t), g.from.used}};
  if (axis.split) points.emplace_back(kFutureX, g.from.used);
  points.emplace_back(axis.x(g.to.t), g.to.used);
  return points;
}

// Text in a padded box on bg: the crossing and off-chart labels.
QRectF BoxedSize(const QString& text, const QFont& font) {
  // The box lies at the origin and the caller moves it into place. The extra 12 and 6 give 6 px at
  // each side and 3 px above and below, since the text is drawn centred.
  const QFontMetricsF m(font);
  return {0, 0, m.horizontalAdvance(text) + 12, m.height() + 6};
}

// The box is filled first so that lines beneath do not run through the text.
void DrawBoxed(QPainter& p, const QString& text, const QFont& font, QRectF box,
               const kit::Tokens::Palette& t) {
  p.fillRect(box, Colour(t.bg));
  p.setFont(font);
  p.setPen(Colour(t.ink));
  p.drawText(box, Qt::AlignCenter, text);
}

// Keeps a box inside the widget's width.
QRectF Within(QRectF box, double width) {
  // The left edge is checked last and wins: a box 120 wide in a width of 100 starts at 0 and loses
  // its right end rather than its beginning.
  if (box.right() > width) box.moveRight(width);
  if (box.left() < 0) box.moveLeft(0);
  return box;
}

// Draws the parts of one chart during a single paint. It keeps references to the card, the plot
// and the palette, so these must outlive it. The methods change the painter's pen, brush and font
// without restoring them, so each sets what it needs; clipping is left to the caller.
class ChartPainter {
 public:
  ChartPainter(QPainter& p, const ForecastCard& c, const ForecastPlot& plot,
               const kit::Tokens::Palette& t, double width)
      : p_(p), c_(c), plot_(plot), t_(t), width_(width) {}

  // Takes used space, whichever way the chart is shown: with a capacity of 1000, used 400 is
  // plotted at 600 when showing free space. Values already in plotted terms, such as the domain
  // and the limits, go to py() directly, or they would be flipped twice.
  double y(double used) const {
    return plot_.py(PlottedSpace(used, c_.capacity, c_.showFree));
  }
  QColor trendColour() const {
    return Colour(c_.projection.filling ? t_.signal : t_.ink2);
  }

  void fan() {
    const std::set<std::string> windows =
        FC::fanWindows(c_.cut, model::rawValue(c_.window));
    const std::vector<FC::FanPoint> fan =
        FC::fan(c_.cut, c_.axis.end, 24, windows);
    if (fan.size() < 2) return;
    QPainterPath area;
    // On a split axis the fan begins on the future's side of the break, where the projection's
    // line also resumes.
    const double nowX = c_.axis.split ? kFutureX : c_.axis.x(c_.now);
    auto xOf = [&](std::size_t k) {
      return plot_.px(k == 0 ? nowX : c_.axis.x(fan[k].t));
    };
    // The outline runs along the upper edge to the end and back along the lower one. The second
    // loop tests k before decrementing it, so the unsigned index ends at 0 without wrapping.
    area.moveTo(xOf(0), y(fan[0].hi));
    for (std::size_t k = 1; k < fan.size(); ++k)
      area.lineTo(xOf(k), y(fan[k].hi));
    for (std::size_t k = fan.size(); k-- > 0;)
      area.lineTo(xOf(k), y(fan[k].lo));
    area.closeSubpath();
    QColor fill = trendColour();
    fill.setAlphaF(0.06f);
    p_.fillPath(area, fill);
  }

  // The history's points, at most four per pixel column (the first, the
  // lowest and highest in their order, the last): a month of five-minute
  // samples draws the same line from a few hundred points.
  std::vector<QPointF> HistoryPoints() const {
    const auto& samples = c_.cut.samples;
    std::vector<QPointF> out;
    out.reserve(std::min<std::size_t>(samples.size(), 2048));
    std::size_t i = 0;
    while (i < samples.size()) {
      // Each round handles one pixel column, starting with its first sample. The samples must be
      // in time order, so that a column's samples lie next to each other.
      const QPointF first(plot_.px(c_.axis.x(samples[i].t)),
                          y(samples[i].used));
      const double column = std::floor(first.x());
      QPointF low = first, high = first, last = first;
      std::size_t lowAt = i, highAt = i;
      std::size_t j = i + 1;
      for (; j < samples.size(); ++j) {
        const QPointF at(plot_.px(c_.axis.x(samples[j].t)), y(samples[j].used));
        if (std::floor(at.x()) != column) break;
        // These are pixels, where y grows downwards, so low is the topmost point. The strict
        // comparisons keep the earliest of equal points.
        if (at.y() < low.y()) low = at, lowAt = j;
        if (at.y() > high.y()) high = at, highAt = j;
        last = at;
      }
      out.push_back(first);
      // The extremes go out in time order, or the line would run backwards within the column.
      // Those that are also the first or last sample are skipped: heights 5, 3, 9, 4 give four
      // points, while 3, 5, 9 give just 3 and 9.
      const bool lowFirst = lowAt < highAt;
      for (const auto& [p, at] :
           {std::pair{lowFirst ? low : high, lowFirst ? lowAt : highAt},
            std::pair{lowFirst ? high : low, lowFirst ? highAt : lowAt}}) {
        if (at != i && at != j - 1) out.push_back(p);
      }
      if (j - 1 != i) out.push_back(last);
      // Sample j opened the next column or is the end. As j is at least i + 1, the loop always
      // advances.
      i = j;
    }
    return out;
  }

  void history() {
    const auto& samples = c_.cut.samples;
    if (samples.empty()) return;
    QPainterPath line;
    const std::vector<QPointF> points = HistoryPoints();
    line.reserve(static_cast<int>(points.size()));
    line.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) line.lineTo(points[i]);
    const double floor = plot_.py(c_.domain.lower);
    // The area is a copy closed along the plot's floor. The line itself stays open, so the stroke
    // does not run down the sides or along the bottom.
    QPainterPath area = line;
    area.lineTo(line.currentPosition().x(), floor);
    area.lineTo(line.elementAt(0).x, floor);
    area.closeSubpath();
    const QRectF box = area.boundingRect();
    // The shade spans the area's own bounds, so it is strongest at the history's highest point and
    // not at the top of the plot.
    QLinearGradient shade(box.topLeft(), box.bottomLeft());
    shade.setColorAt(0, Alpha(t_.ink2, 0.28));
    shade.setColorAt(1, Alpha(t_.ink2, 0.02));
    p_.fillPath(area, shade);
    p_.strokePath(line, QPen(Colour(t_.ink), 1.5, Qt::SolidLine, Qt::RoundCap,
                             Qt::RoundJoin));
  }

  void dashed(const FC::Segment& g, QColor colour, double width, double on,
              double off) {
    QPainterPath path;
    const auto points = SegmentPoints(g, c_.axis);
    path.moveTo(plot_.px(points[0].first), y(points[0].second));
    for (std::size_t i = 1; i < points.size(); ++i) {
      path.lineTo(plot_.px(points[i].first), y(points[i].second));
    }
    QPen pen(colour, width);
    // Qt counts dash lengths in pen widths, so pixels are divided by the width: 5 px on a 1.5 px
    // pen is 3.33. Flat caps keep the dashes at that length, as the other styles extend each one.
    pen.setDashPattern({on / width, off / width});
    pen.setCapStyle(Qt::FlatCap);
    p_.strokePath(path, pen);
  }

  // The card's list leaves out the trend's own window, so the main line is not drawn a second time
  // here. A window that yields no segment is skipped.
  void otherWindows() {
    for (const std::string& w : c_.others) {
      if (auto g = FC::segment(c_.cut, FC::trend(c_.cut, w), c_.axis.end)) {
        dashed(*g, Alpha(t_.ink2, 0.35), 1, 2, 4);
      }
    }
  }

  // The projection's line; returns its segment for the arrow and the
  // crossing.
  std::optional<FC::Segment> projection() {
    auto g = FC::segment(c_.cut, c_.trend, c_.axis.end);
    if (g) dashed(*g, trendColour(), 1.5, 5, 4);
    return g;
  }

  // Marks a projection that leaves the chart before reaching full. The arrow's tip lies on the
  // plot's right edge at the height where the line ends, and the label sits above it, aligned to
  // the right.
  void offChart(const FC::Segment& g) {
    if (g.end.kind != FC::Segment::End::Kind::offChart) return;
    const QSizeF arrow =
        Glyphs::size(Glyphs::Symbol::arrowTriangleRightFill, 8);
    const QPointF at(plot_.px(1), y(g.to.used));
    const QRectF glyph(at.x() - arrow.width(), at.y() - arrow.height() / 2,
                       arrow.width(), arrow.height());
    Glyphs::draw(p_, Glyphs::Symbol::arrowTriangleRightFill, glyph,
                 trendColour());
    const QFont font = Fonts::sans(11, Fonts::Weight::medium);
    const QString text =
        QString::fromStdString(FC::offChartLabel(g.end.t, c_.dates.calendar));
    QRectF box = BoxedSize(text, font);
    box.moveBottomRight(QPointF(glyph.right(), glyph.top() - 4));
    DrawBoxed(p_, text, font, Within(box, width_), t_);
  }

  void breakBand() {
    if (!c_.axis.split) return;
    const QRectF band(QPointF(plot_.px(kBreakFrom), plot_.plot.top()),
                      QPointF(plot_.px(kBreakTo), plot_.plot.bottom()));
    // Covers whatever was drawn between the two edges, so the lines and the grid must already be
    // there. The mark goes below the plot, level with the time labels.
    p_.fillRect(band, Colour(t_.surface));
    const QSizeF mark = Glyphs::size(Glyphs::Symbol::breakMark, 12);
    Glyphs::draw(p_, Glyphs::Symbol::breakMark,
                 QRectF(band.center().x() - mark.width() / 2, band.bottom() + 2,
                        mark.width(), mark.height()),
                 Colour(t_.ink2));
  }

  void limits() {
    const QFont font = Fonts::sans(10);
    const QFontMetricsF m(font);
    p_.setFont(font);
    p_.setPen(Colour(t_.ink2));
    // Full is 0 when free space is shown and the capacity otherwise. With a capacity of 1000 and a
    // reserve of 50, the reserve line below lies at 50 free or at 950 used.
    const double full = plot_.py(c_.showFree ? 0 : c_.capacity);
    p_.setPen(QPen(Colour(t_.ink2), 1));
    p_.drawLine(QPointF(plot_.plot.left(), full),
                QPointF(plot_.plot.right(), full));
    const QString hundred = "100 %";
    p_.drawText(
        QPointF(plot_.plot.center().x() - m.horizontalAdvance(hundred) / 2,
                full - 2 - m.descent()),
        hundred);
    const double reserve =
        plot_.py(c_.showFree ? c_.reserve : c_.capacity - c_.reserve);
    QPen dotted(Alpha(t_.ink2, 0.8), 1);
    dotted.setDashPattern({1, 3});
    dotted.setCapStyle(Qt::FlatCap);
    p_.setPen(dotted);
    p_.drawLine(QPointF(plot_.plot.left(), reserve),
                QPointF(plot_.plot.right(), reserve));
    p_.setPen(Colour(t_.ink2));
    const QString label = "reserve: practically full";
    // The label goes on the side away from the full line: above the reserve when showing free
    // space, where full is the floor, and below it when showing used space.
    const double baseline =
        c_.showFree ? reserve - 2 - m.descent() : reserve + 2 + m.ascent();
    p_.drawText(QPointF(plot_.plot.left(), baseline), label);
  }

  void crossing(const FC::Segment& g) {
    if (g.end.kind != FC::Segment::End::Kind::full) return;
    // The marker's bounding square has an area of 60, so it is about 7.7 px across. The jumps'
    // markers are sized the same way from 28 and come out smaller, about 5.3 px.
    const double r = std::sqrt(60.0) / 2;
    const QPointF at(plot_.px(c_.axis.x(g.end.t)),
                     plot_.py(c_.showFree ? 0 : c_.capacity));
    p_.setPen(Qt::NoPen);
    p_.setBrush(Colour(t_.signal));
    p_.drawEllipse(at, r, r);
    const QFont font = Fonts::sans(11, Fonts::Weight::medium);
    const QString text = QString::fromStdString(
        FC::crossingLabel("Full", g.end.t, c_.now, c_.dates.calendar));
    QRectF box = BoxedSize(text, font);
    // The label hangs below the marker and extends to the left, away from the right edge.
    box.moveTopRight(QPointF(at.x() + r, at.y() + r + 2));
    // At 0 free the full line is the plot's floor: the label goes above
    // rather than over the time labels.
    if (box.bottom() > plot_.plot.bottom()) {
      box.moveBottom(at.y() - r - 2);
    }
    DrawBoxed(p_, text, font, Within(box, width_), t_);
  }

  void jumps() {
    const double r = std::sqrt(28.0) / 2;
    const QFont font = Fonts::sans(9, Fonts::Weight::semibold);
    const QFontMetricsF m(font);
    for (std::size_t k = 0; k < c_.jumps.size(); ++k) {
      const FC::Jump& j = c_.jumps[k];
      double v = 0;
      // The marker sits at the first sample at or after the jump, so its height is the level
      // reached after the change and not the one before it.
      for (const auto& s : c_.cut.samples) {
        if (s.t >= j.t) {
          v = s.used;
          break;
        }
      }
      const QPointF at(plot_.px(c_.axis.x(j.t)), y(v));
      p_.setPen(Qt::NoPen);
      p_.setBrush(Colour(t_.signal));
      p_.drawEllipse(at, r, r);
      // Numbered from 1 in the card's order, which is how the legend's rows are numbered too, so
      // both must keep the same order.
      const QString number = QString::number(k + 1);
      p_.setFont(font);
      p_.setPen(Colour(t_.ink));
      p_.drawText(QPointF(at.x() - r - 2 - m.horizontalAdvance(number),
                          at.y() - r - 2 - m.descent()),
                  number);
    }
  }

  void readout(const FC::Readout& r) {
    const double x = plot_.px(c_.axis.x(r.t));
    p_.setPen(QPen(Alpha(t_.ink, 0.5), 1));
    p_.drawLine(QPointF(x, plot_.plot.top()), QPointF(x, plot_.plot.bottom()));
    const QFont font = Fonts::sans(10);
    const QFontMetricsF m(font);
    const std::vector<QString> lines = ReadoutLines(r, c_.dates);
    double w = 0;
    for (const QString& line : lines)
      w = std::max(w, m.horizontalAdvance(line));
    const double lineH = m.height() + 2;
    // The last line needs no gap after it, hence the - 2; the 12 is 6 px of padding on both sides.
    // With a text height of 12, three lines take 3 * 14 - 2 + 12 = 52 px.
    QRectF box(0, 0, w + 12, lines.size() * lineH - 2 + 12);
    box.moveCenter(QPointF(x, 0));
    box.moveTop(plot_.plot.top() + 2);
    box = Within(box, width_);
    p_.fillRect(box, Colour(t_.bg));
    p_.setPen(QPen(Colour(t_.rule), 1));
    p_.setBrush(Qt::NoBrush);
    // Moved in by half a pixel so that the 1 px border lies inside the filled box on whole pixels.
    p_.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kit::Tokens::radius,
                       kit::Tokens::radius);
    p_.setFont(font);
    p_.setPen(Colour(t_.ink));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      p_.drawText(
          QPointF(box.left() + 6, box.top() + 6 + i * lineH + m.ascent()),
          lines[i]);
    }
  }

  void axes() {
    const QFont font = Fonts::sans(kAxisFont);
    const QFontMetricsF m(font);
    p_.setFont(font);
    // The same values that plot() measures, so the widest label fits the left margin. They are in
    // plotted terms already and need no flip for free space.
    for (double v : AutomaticValues(c_.domain)) {
      const double yy = plot_.py(v);
      p_.setPen(QPen(Colour(t_.rule), 1));
      p_.drawLine(QPointF(plot_.plot.left(), yy),
                  QPointF(plot_.plot.right(), yy));
      const QString label = SizeText(v);
      p_.setPen(Colour(t_.ink2));
      // The baseline is lowered to centre the text on its grid line: with an ascent of 10 and a
      // descent of 2 it lies 4 px below, leaving 6 px of text on either side.
      p_.drawText(
          QPointF(plot_.plot.left() - kLabelGap - m.horizontalAdvance(label),
                  yy + (m.ascent() - m.descent()) / 2),
          label);
    }
    const std::size_t n = c_.ticks.size();
    for (std::size_t i = 0; i < n; ++i) {
      const ForecastTick& tick = c_.ticks[i];
      const double xx = plot_.px(tick.x);
      p_.setPen(QPen(Alpha(t_.rule, 0.6), 1));
      p_.drawLine(QPointF(xx, plot_.plot.top()),
                  QPointF(xx, plot_.plot.bottom()));
      const double w = m.horizontalAdvance(tick.label);
      double left = xx - w / 2;
      // The now tick is recognised by its text, so the label given by the card and this comparison
      // must change together.
      switch (AnchorOf(i, n, tick.label == "now", tick.x)) {
        case TickAnchor::leading:
          left = xx;
          break;
        case TickAnchor::trailing:
          left = xx - w;
          break;
        case TickAnchor::centre:
          break;
      }
      p_.setPen(Colour(t_.ink2));
      p_.drawText(QPointF(left, plot_.plot.bottom() + kLabelGap + m.ascent()),
                  tick.label);
    }
  }

 private:
  QPainter& p_;
  const ForecastCard& c_;
  const ForecastPlot& plot_;
  const kit::Tokens::Palette& t_;
  double width_;
};

}  // namespace

ForecastChartView::ForecastChartView(const ForecastCard& card,
                                     const kit::Tokens::Palette& palette,
                                     bool interactive, QWidget* parent)
    : QWidget(parent),
      card_(card),
      palette_(palette),
      interactive_(interactive) {
  setFixedHeight(kHeight);
  // Without tracking, Qt reports moves only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(interactive);
  fade_.setDuration(kFadeMilliseconds);
  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  fade_.setStartValue(0.0);
  fade_.setEndValue(1.0);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
  // When the fade has run out, the old picture is released and one more paint shows the new chart
  // at full opacity.
  connect(&fade_, &QVariantAnimation::finished, this, [this] {
    before_ = QPixmap();
    update();
  });
  setAccessibleName(QString::fromStdString(card_.accessibleName));
}

// Works out the plot's rectangle from the current size and the labels. The left margin is the
// widest label rounded up plus 6 px, so 41.3 px gives 48; the bottom leaves room for one line of
// time labels.
ForecastPlot ForecastChartView::plot() const {
  const QFontMetricsF m(Fonts::sans(kAxisFont));
  double labels = 0;
  for (double v : AutomaticValues(card_.domain)) {
    labels = std::max(labels, m.horizontalAdvance(SizeText(v)));
  }
  const double left = std::ceil(labels) + kLabelGap + 2;
  const double bottom = height() - kLabelGap - m.height() - 2;
  return {QRectF(QPointF(left, kChartTop), QPointF(width() - 1.0, bottom)),
          card_.domain};
}

// Must run while the card still has its old values, because grab() paints the widget again. The
// picture includes a readout that is showing.
void ForecastChartView::holdPicture() { before_ = grab(); }

void ForecastChartView::cardChanged(bool fade) {
  layer_ = QImage();
  setAccessibleName(QString::fromStdString(card_.accessibleName));
  // The pointer's time is kept when the new card still has a reading for it, so the readout
  // survives the change; otherwise it is dropped.
  if (hover_ && !readoutTime()) hover_.reset();
  // Stopped first, because starting an animation that is already running does nothing; a second
  // change during a fade then begins again from 0.
  fade_.stop();
  if (fade && !before_.isNull()) {
    fade_.start();
  } else {
    // Without a fade the held picture is dropped, so a later change cannot fade from an outdated
    // one.
    before_ = QPixmap();
  }
  update();
}

bool ForecastChartView::fading() const {
  return fade_.state() == QAbstractAnimation::Running;
}

// The share of the width shown from the left, limited to 0 to 1. It affects the clip alone, so the
// cached layer stays valid.
void ForecastChartView::setReveal(double reveal) {
  reveal_ = std::clamp(reveal, 0.0, 1.0);
  update();
}

// Takes a time, not a pixel. The readout snaps to a sample, so a move that stays with the same
// sample stores the new time but repaints nothing.
void ForecastChartView::setHover(std::optional<double> hover) {
  if (hover == hover_) return;
  const auto before = readoutTime();
  hover_ = hover;
  if (readoutTime() != before) update();
}

std::optional<double> ForecastChartView::readoutTime() const {
  // Written as a negated comparison so that a NaN is rejected as well as a time after now.
  if (!hover_ || !(*hover_ <= card_.now)) return std::nullopt;
  if (auto r = FC::readout(card_.cut, *hover_)) return r->t;
  return std::nullopt;
}

// Draws everything but the readout, from back to front. The grid comes first; the fan, history and
// trend lines are clipped to the plot; the break then covers them, and the limits cross it
// unbroken. The arrow, the limits and the crossing label are drawn unclipped, as they may reach
// beyond the plot.
void ForecastChartView::paintLayer(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  const ForecastPlot geometry = plot();
  ChartPainter chart(painter, card_, geometry, palette_, width());
  chart.axes();
  painter.save();
  painter.setClipRect(geometry.plot);
  chart.fan();
  chart.history();
  chart.otherWindows();
  const std::optional<FC::Segment> g = chart.projection();
  painter.restore();
  if (g) chart.offChart(*g);
  chart.breakBand();
  chart.limits();
  if (g) chart.crossing(*g);
  painter.save();
  // Widened by 8 px so that a marker or its number at the plot's edge is not cut off.
  painter.setClipRect(geometry.plot.adjusted(-8, -8, 8, 8));
  chart.jumps();
  painter.restore();
}

void ForecastChartView::paintEvent(QPaintEvent*) {
  // Everything but the readout is kept as a picture: a pointer move then
  // repaints only the readout over it.
  const qreal ratio = devicePixelRatioF();
  if (layer_.isNull()) {
    // Sized in device pixels so that it stays sharp: 400 by 200 at a ratio of 2 becomes 800 by
    // 400. Setting the ratio lets the painting code go on using widget coordinates.
    layer_ = QImage((QSizeF(size()) * ratio).toSize(),
                    QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, so it is cleared before painting.
    layer_.fill(Qt::transparent);
    QPainter layer(&layer_);
    paintLayer(layer);
  }
  QPainter painter(this);
  painter.setClipRect(QRectF(0, 0, width() * reveal_, height()));
  if (fading()) {
    const double t = fade_.currentValue().toDouble();
    // The two pictures share the opacity: at t 0.25 the old one is drawn at 0.75 and the new one
    // at 0.25. The painter then stays at t, so a readout fades in with the new chart.
    painter.setOpacity(1 - t);
    painter.drawPixmap(0, 0, before_);
    painter.setOpacity(t);
  }
  painter.drawImage(0, 0, layer_);
  if (hover_ && *hover_ <= card_.now) {
    if (auto r = FC::readout(card_.cut, *hover_)) {
      painter.setRenderHint(QPainter::Antialiasing);
      const ForecastPlot geometry = plot();
      ChartPainter(painter, card_, geometry, palette_, width()).readout(*r);
    }
  }
}

void ForecastChartView::resizeEvent(QResizeEvent* event) {
  // The geometry depends on the size, so the cached picture no longer fits and the next paint
  // draws it again.
  layer_ = QImage();
  QWidget::resizeEvent(event);
}

void ForecastChartView::mouseMoveEvent(QMouseEvent* event) {
  if (!interactive_) return;
  // The pixel becomes a position along the axis and that becomes a time. When xAt() gives no
  // position, the hover is cleared and the readout disappears.
  const std::optional<double> x = plot().xAt(event->position().x());
  setHover(x ? std::optional<double>(card_.axis.t(*x)) : std::nullopt);
}

void ForecastChartView::leaveEvent(QEvent*) {
  if (!interactive_) return;
  setHover(std::nullopt);
}

}  // namespace brevane::ui
