/*
 * Turns a forecast series into the finished texts, jumps, ticks and ranges that a forecast card
 * shows. build() first cuts the series to the chosen window, then fits a trend to the cut and
 * projects it; the headline, legend, axis and value range follow from those, so the order of its
 * steps matters. The helpers work from the cut they are handed and keep no state. The trend may
 * come from another window than the one asked for, and the texts take care to say so.
 */
#include "app/ui/forecast/forecast_card.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "app/format/format.h"
#include "app/format/saturated.h"
#include "app/format/whole_bytes.h"
#include "app/texts/app_names.h"
#include "app/texts/place_name.h"

namespace brevane::ui {
namespace FC = kit::ForecastChart;
namespace {

// Jumps the card lists: at least 5 GiB, merged within half an hour.
constexpr double kJumpThreshold = 5368709120.0;
constexpr double kJumpSettle = 1800;
constexpr int kLegendJumps = 3;
// Seconds of history beyond which ticks show dates, not clock times.
constexpr double kClockSpan = 259200;

std::string Raw(model::ForecastWindow w) {
  return std::string(model::rawValue(w));
}

// Seconds since the epoch with the milliseconds kept as a fraction; build() uses it only when the
// cut has no samples.
double WallNow() {
  return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
}

std::string JumpText(std::size_t index, const FC::Jump& jump,
                     const std::string& home, const ForecastDates& dates) {
  std::string text =
      std::to_string(index + 1) + "  " +
      kit::Format::signedSize(kit::SaturatedInt64(jump.delta), false) + "  " +
      dates.weekdayTime(jump.t).toStdString();
  if (jump.culprit) {
    text +=
        "  " + kit::PlaceName::human(*jump.culprit, home, &kit::AppNames::name);
  }
  return text;
}

// The fan's spread is wide enough to show when somewhere it exceeds 1 %
// of the capacity.
bool BandShown(const kit::ForecastSeries& cut, const FC::Projection& projection,
               double now, const std::set<std::string>& windows,
               double capacity) {
  // Without a projected line the fan is looked at only up to now. With a capacity of 500 GB, one
  // point whose spread is over 5 GB is enough to show the band.
  const double until = projection.line.empty() ? now : projection.line.back().t;
  const std::vector<FC::FanPoint> fan = FC::fan(cut, until, 24, windows);
  return std::ranges::any_of(fan, [capacity](const FC::FanPoint& p) {
    return p.hi - p.lo > capacity * 0.01;
  });
}

}  // namespace

// Puts a space before each unit letter: "24h" becomes "24 h" and "7d" becomes "7 d", while "all"
// has neither letter and stays as it is.
std::string SpacedWindow(std::string_view raw) {
  std::string out;
  for (char c : raw) {
    if (c == 'h' || c == 'd') out += ' ';
    out += c;
  }
  return out;
}

// The order of the cases matters. After "all" and the window's own trend are dealt with, a trend
// from another window remains: either a shorter choice had to fall back, or all the history was
// asked for and the last line names the window used instead.
std::string TrendLine(const kit::ForecastSeries& cut,
                      model::ForecastWindow window) {
  const FC::Trend t = FC::trend(cut, Raw(window));
  const std::string label = FC::windowLabel(t.window);
  if (t.window == "all") {
    return "Trend fitted over all the history (" +
           std::to_string(FC::historyDays(cut)) + " days).";
  }
  if (t.own) return "Trend fitted over the last " + label + ".";
  if (window != model::ForecastWindow::all) {
    return "Too little history for a " + SpacedWindow(Raw(window)) +
           " trend; the line uses the last " + label + ".";
  }
  return "Trend fitted over the last " + label + " (the longest fit).";
}

// Picks the largest jumps by size, whichever their sign, then puts them back in time order. From
// +6, -40, +9 and +20 GB in that order it keeps -40, +9 and +20. The numbers in the legend follow
// this final order.
std::vector<FC::Jump> ChooseJumps(const kit::ForecastSeries& cut) {
  const double first = cut.samples.empty() ? 0 : cut.samples.front().t;
  std::vector<FC::Jump> jumps = FC::jumps(cut, kJumpThreshold, {}, kJumpSettle);
  // The negated comparison also drops a jump whose time is NaN.
  std::erase_if(jumps, [first](const FC::Jump& j) { return !(j.t >= first); });
  std::ranges::stable_sort(jumps, [](const FC::Jump& a, const FC::Jump& b) {
    return std::abs(a.delta) > std::abs(b.delta);
  });
  if (jumps.size() > kLegendJumps) jumps.resize(kLegendJumps);
  std::ranges::stable_sort(
      jumps, [](const FC::Jump& a, const FC::Jump& b) { return a.t < b.t; });
  return jumps;
}

// Leaves out the window the trend really used, which after a fallback is not the one asked for,
// and those without a fitted slope.
std::vector<std::string> OtherWindows(const kit::ForecastSeries& cut,
                                      model::ForecastWindow window) {
  const std::string own = FC::trend(cut, Raw(window)).window;
  std::vector<std::string> out;
  for (model::ForecastWindow w : model::kForecastWindows) {
    const std::string raw = Raw(w);
    if (raw != own && cut.fit.slopes.contains(raw)) out.push_back(raw);
  }
  return out;
}

std::vector<ForecastTick> AxisTicks(const kit::ForecastSeries& cut,
                                    const FC::Projection& projection,
                                    const kit::ForecastAxis& axis, double now,
                                    const ForecastDates& dates) {
  const double first = cut.samples.empty() ? now : cut.samples.front().t;
  // 259200 s is three days; a history of exactly that length still gets clock times.
  const bool dated = now - first > kClockSpan;
  std::vector<ForecastTick> ticks;
  for (double t : axis.historyTicks(4)) {
    const double x = axis.x(t);
    // On a split axis the history ticks stop at 0.47 so their labels keep clear of "now" at 0.55.
    if (!(x < (axis.split ? 0.47 : 0.92))) continue;
    ticks.push_back({x, dated ? dates.dayMonth(t) : dates.clock(t, {})});
  }
  if (!axis.split) return ticks;
  ticks.push_back({0.55, "now"});
  if (projection.filling && projection.reserveAt) {
    const double x = axis.x(*projection.reserveAt);
    // The reserve date is shown only where it has room between "now" and the end date at 1; at
    // 0.93, for instance, it is left out.
    if (x > 0.67 && x < 0.9) {
      ticks.push_back({x, dates.dayMonth(*projection.reserveAt)});
    }
  }
  ticks.push_back({1, dates.dayMonth(axis.end)});
  return ticks;
}

std::vector<QString> ReadoutLines(const FC::Readout& r,
                                  const ForecastDates& dates) {
  const auto size = [](double bytes) {
    return QString::fromStdString(kit::Format::size(kit::wholeBytes(bytes)));
  };
  // The sign is written apart and the size is taken from the absolute value, so -3e9 bytes an hour
  // reads "−3 GB/h"; a rate of zero gets "+".
  return {dates.weekdayDayTime(r.t),
          "used " + size(r.used) + " · free " + size(r.free),
          QString("rate ") + (r.ratePerHour < 0 ? "−" : "+") +
              size(std::abs(r.ratePerHour)) + "/h"};
}

ForecastCard ForecastCard::build(const kit::ForecastSeries& series,
                                 model::ForecastWindow window, bool showFree,
                                 const std::string& home,
                                 const ForecastDates& dates) {
  ForecastCard c;
  c.window = window;
  c.showFree = showFree;
  c.dates = dates;
  c.cut = model::slice(window, series);
  c.capacity = series.capacity;
  c.reserve = series.reserve;
  const std::string raw = Raw(window);
  c.trend = FC::trend(c.cut, raw);
  c.projection = FC::projection(c.cut, c.trend);
  // Now is the time of the last sample, so the ages and dates on the card are counted from the
  // data and not from the moment it is built.
  c.now = c.cut.samples.empty() ? WallNow() : c.cut.samples.back().t;
  // Judged on the whole series, so choosing a short window does not by itself bring up "collecting
  // history".
  c.enough = FC::enoughHistory(series);

  const std::optional<std::string> badge = FC::badgeWindow(c.cut, raw, c.now);
  c.headline = !c.enough ? "Forecast: collecting history"
               : badge   ? FC::headline(c.projection, c.now, c.trend.window)
                         : FC::headline(c.projection, c.now);
  if (c.enough) {
    c.caption = "Confidence: " + series.fit.confidence + ". " +
                TrendLine(c.cut, window);
    if (badge) {
      // The badge has its own trend, so its outlook needs a projection of its own and cannot reuse
      // the card's.
      const FC::Projection primary =
          FC::projection(c.cut, FC::badge(c.cut, raw));
      c.badgeLine = "The badge uses the " + FC::windowLabel(*badge) +
                    " trend: " + FC::outlook(primary, c.now) + ".";
    }
  }

  c.jumps = ChooseJumps(c.cut);
  if (c.projection.filling && c.projection.reserveAt) {
    c.practicallyFull = FC::crossingLabel(
        "Practically full", *c.projection.reserveAt, c.now, dates.calendar);
  }
  for (std::size_t i = 0; i < c.jumps.size(); ++i) {
    c.jumpRows.push_back(
        {QString::fromStdString(JumpText(i, c.jumps[i], home, dates)),
         c.jumps[i].culprit ? QString::fromStdString(*c.jumps[i].culprit)
                            : QString()});
  }
  const std::set<std::string> fanWindows = FC::fanWindows(c.cut, raw);
  c.fanLegend = FC::fanLegend(fanWindows);
  c.band = BandShown(c.cut, c.projection, c.now, fanWindows, c.capacity);

  const double start = c.cut.samples.empty() ? c.now : c.cut.samples.front().t;
  c.axis = kit::ForecastAxis(start, c.now, c.now + FC::horizon, true);
  c.others = OtherWindows(c.cut, window);
  std::vector<std::string> domainWindows{raw};
  domainWindows.insert(domainWindows.end(), c.others.begin(), c.others.end());
  // Needs the end of the axis and the other windows, so both are set before it; the ticks below
  // need the axis too.
  c.domain = FC::yDomain(c.cut, domainWindows, c.axis.end, showFree);
  c.ticks = AxisTicks(c.cut, c.projection, c.axis, c.now, dates);
  c.accessibleName = FC::headline(c.projection, c.now);
  return c;
}

}  // namespace brevane::ui
