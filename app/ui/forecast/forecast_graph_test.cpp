/*
 * Tests the forecast card as a whole, either grabbed off screen or shown in a window with
 * simulated clicks and pointer moves. Specs built by GraphTwoDays or by hand go through SeriesOf
 * into a ForecastGraph, whose chart, pickers and signals are then checked. ShownCard holds the
 * shown kind, with a fixed home folder, palette and dates. Tests that depend on animation in an
 * interactive card pass a ReduceMotion, declared before the ShownCard so that it outlives the card
 * that asks it.
 */
#include "app/ui/forecast/forecast_graph.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include "app/entry/test_support.h"
#include "app/ui/forecast/forecast_chart_view.h"
#include "app/ui/forecast/forecast_test_series.h"
#include "app/ui/forecast/picker2.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/plain_text.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/reduce_motion.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using model::ForecastWindow;
using testing::kForecastNow;
using testing::kGiB;
using testing::SeriesOf;
using testing::SeriesSpec;
using testing::TestDates;

const kit::Tokens::Palette& kGraphPalette = kit::Tokens::dark;

// Two days every ten minutes, filling at the given rate per hour.
SeriesSpec GraphTwoDays(double rate = 1e9, double start = 4e11) {
  SeriesSpec s;
  s.window = "all";
  // Both ends are sampled, so this makes 172800 / 600 + 1 = 289 samples; at the default rate used
  // space goes from 4e11 to 4.48e11.
  s.history(kForecastNow, 2 * 86400, 600, start, rate);
  s.slopes = {{"6h", rate * 1.5}, {"24h", rate}, {"7d", rate * 0.6}};
  return s;
}

struct CardRender {
  const char* name;
  SeriesSpec spec;
  ForecastWindow window = ForecastWindow::h24;
  bool showFree = false;
};

std::vector<CardRender> Renders() {
  std::vector<CardRender> out;
  SeriesSpec jumps = GraphTwoDays();
  const double n = kForecastNow;
  jumps.window = "24h";
  // Added to the list directly, so unlike the steps below it moves no samples and has no start
  // time; at 30 hours back it also lies before the 24-hour window.
  jumps.jumps.push_back({n - 30 * 3600, 40 * kGiB, "/home/u/before"});
  jumps.step(n - 20 * 3600, 6 * kGiB, "/home/u/Downloads/iso")
      .step(n - 15 * 3600, -8 * kGiB)
      .step(n - 10 * 3600, 6 * kGiB, "/home/u/b")
      .step(n - 5 * 3600, 10 * kGiB, "/home/u/.cache/org.example.Notes/blobs");
  out.push_back({"jumps", jumps});
  // History ends at 6.96e11 used, and the 3.04e11 left to a capacity of 1e12 lasts 152 hours at
  // 2e9 per hour, under the 168 of a week.
  out.push_back({"full-within-week", GraphTwoDays(2e9, 6e11)});
  out.push_back({"full-later", GraphTwoDays(1e8)});
  SeriesSpec flat = GraphTwoDays(0);
  // Replaces the whole map, which drops the 6h slope, and lets used space shrink over 24 hours
  // while the week stays level.
  flat.slopes = {{"24h", -1e8}, {"7d", 0}};
  out.push_back({"not-filling", flat});
  out.push_back(
      {"free-space", GraphTwoDays(2e9, 6e11), ForecastWindow::h24, true});
  out.push_back({"all-window", GraphTwoDays(), ForecastWindow::all});
  SeriesSpec collecting = GraphTwoDays();
  collecting.state = "collecting";
  out.push_back({"collecting", collecting});
  SeriesSpec halfHour;
  // One second short of half an hour: 30 samples, from 1799 to 59 seconds before now, since one
  // more step would pass the end.
  halfHour.history(kForecastNow, 1799, 60, 4e11, 1e9);
  halfHour.slopes = {{"24h", 1e9}};
  out.push_back({"1799s", halfHour});
  return out;
}

// The card as the off-screen renderer makes it: not interactive.
QImage RenderCard(const CardRender& r) {
  ForecastGraph graph(SeriesOf(r.spec), false, r.window, "/home/u",
                      kGraphPalette, nullptr, TestDates());
  graph.setShowFree(r.showFree);
  return graph.grab().toImage();
}

TEST(ForecastGraphTest, CardsRenderAtTheirWidthAlikeUnderEitherAppPalette) {
  testing::QtWarningsFail strict;
  for (const CardRender& r : Renders()) {
    SCOPED_TRACE(r.name);
    QApplication::setPalette(PaletteFor(Appearance::light));
    const QImage light = RenderCard(r);
    QApplication::setPalette(PaletteFor(Appearance::dark));
    const QImage dark = RenderCard(r);
    EXPECT_EQ(light.width(), ForecastGraph::kWidth);
    // The card draws with the palette it is given, so switching the application's must not change
    // a single byte.
    EXPECT_EQ(testing::PNGBytes(light), testing::PNGBytes(dark));
    testing::SaveRender(dark, std::string("forecast-card-") + r.name + ".png");
  }
}

TEST(ForecastGraphTest, CrossingPointWithinTheWeekArrowBeyondIt) {
  namespace FC = kit::ForecastChart;
  struct Case {
    const char* name;
    double rate;
    FC::Segment::End::Kind end;
  };
  for (const Case& c : {Case{"within", 2e9, FC::Segment::End::Kind::full},
                        Case{"later", 1e8, FC::Segment::End::Kind::offChart},
                        Case{"flat", 0, FC::Segment::End::Kind::flat}}) {
    SeriesSpec s = GraphTwoDays(c.rate, 6e11);
    // Leaves only the 24h slope, so the trend can't come from another window. After two days from
    // 6e11, 2e9 per hour needs 152 more hours to reach capacity, and 1e8 needs 3952.
    s.slopes = {{"24h", c.rate}};
    ForecastGraph graph(SeriesOf(s), false, ForecastWindow::h24, "/home/u",
                        kGraphPalette, nullptr, TestDates());
    const ForecastCard& card = graph.card();
    const auto g = FC::segment(card.cut, card.trend, card.axis.end);
    ASSERT_TRUE(g.has_value()) << c.name;
    EXPECT_EQ(g->end.kind, c.end) << c.name;
  }
}

// Null becomes an empty function. Otherwise the pointer is captured and asked anew on each call,
// so motion must outlive the card.
std::function<bool()> Asker(const ReduceMotion* motion) {
  if (!motion) return {};
  return [motion] { return motion->reduced(); };
}

// A card in an exposed window. The window is declared before graph because the constructor passes
// its address to the card as parent, and the card is deleted along with it.
struct ShownCard {
  QWidget window;
  ForecastGraph* graph;
  explicit ShownCard(const SeriesSpec& spec, bool interactive = true,
                     const ReduceMotion* motion = nullptr)
      : graph(new ForecastGraph(SeriesOf(spec), interactive,
                                ForecastWindow::h24, "/home/u", kGraphPalette,
                                Asker(motion), TestDates(), &window)) {
    window.resize(graph->size());
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ForecastChartView& chart() { return graph->chart(); }
  // Moves in two steps so that the chart sees a change of position even if an earlier call left
  // the pointer at the same target.
  void Point(QPoint at) {
    QTest::mouseMove(&chart(), QPoint(1, 1));
    QTest::mouseMove(&chart(), at);
  }
  // The chart's pixel column of a time.
  int Column(double t) {
    // The time becomes a position on the axis, then a pixel cut down to a whole number, so the
    // result can lie up to a pixel before the exact time.
    const ForecastPlot plot = chart().plot();
    return static_cast<int>(plot.px(graph->card().axis.x(t)));
  }
};

TEST(ForecastGraphTest, PickersSetTheWindowAndTheSpace) {
  testing::QtWarningsFail strict;
  ReduceMotion still(true);
  ShownCard shown(GraphTwoDays(), true, &still);
  QSignalSpy picked(shown.graph, &ForecastGraph::windowPicked);
  Picker2& windows = shown.graph->windowPicker();
  EXPECT_EQ(windows.options(),
            (std::vector<QString>{"6 h", "24 h", "7 d", "all"}));
  // Index 2 is the third option, 7 d. The picker reports on release, so a press alone would not
  // do.
  QTest::mouseClick(&windows, Qt::LeftButton, {},
                    windows.optionRect(2).center().toPoint());
  ASSERT_EQ(picked.size(), 1);
  EXPECT_EQ(picked[0][0].value<ForecastWindow>(), ForecastWindow::d7);
  EXPECT_EQ(shown.graph->window(), ForecastWindow::d7);
  EXPECT_EQ(windows.selected(), "7 d");
  EXPECT_FALSE(shown.chart().fading()) << "reduced motion still animated";

  Picker2& space = shown.graph->spacePicker();
  // Taken before the switch, while the vertical range still measures used space; y grows
  // downwards, so a greater value later means a lower line.
  const double fullUsed = shown.chart().plot().py(shown.graph->card().capacity);
  QTest::mouseClick(&space, Qt::LeftButton, {},
                    space.optionRect(1).center().toPoint());
  EXPECT_TRUE(shown.graph->showFree());
  EXPECT_EQ(space.selected(), "Free");
  // The full line drops to 0 free.
  EXPECT_GT(shown.chart().plot().py(0), fullUsed);
  QTest::mouseClick(&space, Qt::LeftButton, {},
                    space.optionRect(0).center().toPoint());
  EXPECT_FALSE(shown.graph->showFree());
}

TEST(ForecastGraphTest, WindowChangesFadeOnlyWhenMotionIsWelcome) {
  ReduceMotion moving(false);
  ShownCard shown(GraphTwoDays(), true, &moving);
  shown.graph->setWindow(ForecastWindow::h6);
  EXPECT_TRUE(shown.chart().fading());
  QTRY_VERIFY_WITH_TIMEOUT(!shown.chart().fading(), 3000);
}

TEST(ForecastGraphTest, PickersAreInertWhileCollecting) {
  SeriesSpec s = GraphTwoDays();
  s.state = "collecting";
  ShownCard shown(s);
  QSignalSpy picked(shown.graph, &ForecastGraph::windowPicked);
  Picker2& windows = shown.graph->windowPicker();
  EXPECT_FALSE(windows.isEnabled());
  EXPECT_FALSE(shown.graph->spacePicker().isEnabled());
  // Qt delivers no mouse events to a disabled widget, so the click must leave both the signal and
  // the window alone.
  QTest::mouseClick(&windows, Qt::LeftButton, {},
                    windows.optionRect(2).center().toPoint());
  EXPECT_EQ(picked.size(), 0);
  EXPECT_EQ(shown.graph->window(), ForecastWindow::h24);
  EXPECT_FALSE(shown.chart().isVisible());
}

TEST(ForecastGraphTest, PointerOverHistoryReadsTheNearerSample) {
  testing::QtWarningsFail strict;
  ReduceMotion still(true);
  // Two hours: a pixel is well under the ten minutes between samples.
  SeriesSpec spec;
  spec.history(kForecastNow, 7200, 600, 4e11, 1e9);
  spec.slopes = {{"24h", 1e9}};
  ShownCard shown(spec, true, &still);
  ForecastChartView& chart = shown.chart();
  const ForecastPlot plot = chart.plot();
  const int y = static_cast<int>(plot.plot.center().y());
  const double n = kForecastNow;
  // Samples every ten minutes: 4 minutes past one is nearer to it.
  shown.Point({shown.Column(n - 3600 + 240), y});
  ASSERT_TRUE(chart.hover().has_value());
  ASSERT_TRUE(chart.readoutTime().has_value());
  // The pointer is about 240 seconds past this sample and 360 before the next. In the next move
  // the distances swap and the later sample wins.
  EXPECT_EQ(*chart.readoutTime(), n - 3600);
  shown.Point({shown.Column(n - 3600 + 360), y});
  EXPECT_EQ(chart.readoutTime(), n - 3600 + 600);
  testing::SaveRender(shown.graph->grab().toImage(), "forecast-card-hover.png");
  // Over the future: a time after now, and no readout.
  shown.Point({static_cast<int>(plot.px(0.8)), y});
  ASSERT_TRUE(chart.hover().has_value());
  EXPECT_GT(*chart.hover(), n);
  EXPECT_EQ(chart.readoutTime(), std::nullopt);
  shown.Point({shown.Column(n - 7200), y});
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&chart, &leave);
  EXPECT_EQ(chart.hover(), std::nullopt);
}

TEST(ForecastGraphTest, AnOffScreenCardIgnoresThePointerAndShowsItAll) {
  ShownCard shown(GraphTwoDays(), false);
  // No ReduceMotion is passed here, so the card is complete at once because it is not interactive.
  EXPECT_EQ(shown.chart().reveal(), 1);
  shown.Point({shown.Column(kForecastNow - 3600), 100});
  EXPECT_EQ(shown.chart().hover(), std::nullopt);
  shown.graph->setWindow(ForecastWindow::h6);
  EXPECT_FALSE(shown.chart().fading());
}

TEST(ForecastGraphTest, ShowingPlaysTheRevealUnlessMotionIsReduced) {
  ReduceMotion moving(false), still(true);
  {
    ShownCard shown(GraphTwoDays(), true, &moving);
    EXPECT_LT(shown.chart().reveal(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(shown.chart().reveal(), 1.0, 3000);
  }
  ShownCard shown(GraphTwoDays(), true, &still);
  EXPECT_EQ(shown.chart().reveal(), 1);
}

TEST(ForecastGraphTest, JumpRowTooltipsArePlainText) {
  SeriesSpec s = GraphTwoDays();
  s.window = "24h";
  // An hour ago is inside the window, so the jump gets a row; its label holds tags and an
  // ampersand that rich text would interpret.
  s.step(kForecastNow - 3600, 6 * kGiB, "/home/u/<b>bold</b> & co");
  ShownCard shown(s);
  ASSERT_EQ(shown.graph->jumpRowRects().size(), 1u);
  const QPoint row = shown.graph->jumpRowRects()[0].center().toPoint();
  // Sent directly instead of waiting for Qt's hover delay; the event needs the row's position both
  // in the card and on the screen.
  QHelpEvent help(QEvent::ToolTip, row, shown.graph->mapToGlobal(row));
  QApplication::sendEvent(shown.graph, &help);
  EXPECT_EQ(QToolTip::text(), PlainToolTip("/home/u/<b>bold</b> & co"));
  QToolTip::hideText();
}

}  // namespace
}  // namespace brevane::ui
