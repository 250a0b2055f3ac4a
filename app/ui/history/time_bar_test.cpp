/*
 * Drives a time bar over a real model with pointer events, adjust() and the accessible interface,
 * then checks which stop the model compares with. TimeBarShown puts one to five stops in the
 * model, the last of them now, so with five stops the valid answers run from 0 to 3. The last test
 * renders the bar and tells its two forms apart by counting pixels in the signal colour.
 */
#include "app/ui/history/time_bar.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "app/chart/tokens.h"
#include "app/entry/test_support.h"
#include "app/model/testing/chart_fixture.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using model::Stop;

// Gives the n - 1 most recent past stops followed by now: 2 gives "1h" and now, 5 gives all four
// and now. n must lie between 1 and 5, since a larger one would start before the list's beginning.
std::vector<Stop> TimeStops(int n) {
  const std::vector<Stop> all = {{"168h", "7d", std::nullopt},
                                 {"48h", "2d", std::nullopt},
                                 {"24h", "24h", std::nullopt},
                                 {"1h", "1h", std::nullopt}};
  std::vector<Stop> stops(all.end() - (n - 1), all.end());
  stops.push_back(Stop::now());
  return stops;
}

struct TimeBarShown {
  model::testing::ChartModel model;
  TimeBar bar;
  TimeBarShown(int stops, bool interactive, int width = 400)
      : bar(*model, interactive) {
    // Set after the bar is built, so the bar has to learn of the stops through the model's signal.
    model->setStops(TimeStops(stops));
    bar.resize(width, 34);
  }
  // A press and a move, as the pointer gives them, at x on the track row.
  void Drag(double x) {
    // The middle of the track row, because a press above or below the row is ignored.
    const QPointF at(x, bar.track().center().y());
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &release);
  }
};

TEST(TimeBarTest, PointerPicksTheNearestStopButNow) {
  struct Case {
    const char* name;
    int stops;
    double at;  // a share of the track's width, from its left end
    int want;
  };
  // Five stops lie a quarter of the width apart. 0.375 is 1.5 gaps and goes up to stop 2; 0.875 is
  // 3.5 gaps and would go up to 4, which is now, so it is held at 3.
  const Case cases[] = {
      {"left of the bar", 5, -0.01, 0},
      {"right of the bar", 5, 1.01, 3},
      {"on the last tick", 5, 1.0, 3},
      {"halfway between 1 and 2", 5, 0.375, 2},
      {"halfway before the last stop", 5, 0.875, 3},
      {"two stops, at the right end", 2, 0.9, 0},
  };
  for (const Case& c : cases) {
    TimeBarShown shown(c.stops, true);
    // Starts the five-stop cases at 1, which none of them expects, so an ignored press fails. With
    // two stops, 0 is the sole stop that can be compared.
    shown.model->compare(c.stops == 2 ? 0 : 1);
    const QRectF track = shown.bar.track();
    shown.Drag(track.left() + c.at * track.width());
    EXPECT_EQ(shown.model->compareIndex(), c.want) << c.name;
  }
}

TEST(TimeBarTest, ZeroWidthAndNonInteractiveIgnoreThePointer) {
  // A bar of no width has no track to measure a position along, so the compared stop must stay
  // put.
  TimeBarShown narrow(5, true, 0);
  narrow.model->compare(1);
  narrow.Drag(0);
  EXPECT_EQ(narrow.model->compareIndex(), 1);

  TimeBarShown still(5, false);
  still.model->compare(1);
  still.Drag(still.bar.track().left());
  EXPECT_EQ(still.model->compareIndex(), 1) << "a drag when not interactive";
  // Found through the factory that the bar's constructor installs.
  QAccessibleInterface* element =
      QAccessible::queryAccessibleInterface(&still.bar);
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(element->text(QAccessible::Name), "Compared with");
  EXPECT_EQ(element->text(QAccessible::Value), "2d");
  element->actionInterface()->doAction(
      QAccessibleActionInterface::increaseAction());
  EXPECT_EQ(still.model->compareIndex(), 2) << "adjust works regardless";
}

TEST(TimeBarTest, AdjustStepsAndStopsAtBothEnds) {
  struct Case {
    int from, step, want;
  };
  // Index 3 is the last before now, so a step up from it stays, as does a step down from 0.
  for (const Case& c :
       {Case{0, -1, 0}, Case{3, +1, 3}, Case{1, +1, 2}, Case{2, -1, 1}}) {
    TimeBarShown shown(5, true);
    shown.model->compare(c.from);
    shown.bar.adjust(c.step);
    EXPECT_EQ(shown.model->compareIndex(), c.want) << c.from << " " << c.step;
  }
}

TEST(TimeBarTest, RendersOneTwoAndFiveStopsAlikeUnderEitherAppearance) {
  testing::QtWarningsFail strict;
  for (int n : {1, 2, 5}) {
    TimeBarShown shown(n, true, 480);
    // Comparing with stop 1 highlights three quarters of the track, from there to now.
    if (n == 5) shown.model->compare(1);
    EXPECT_EQ(shown.bar.showsBar(), n > 1);
    const QImage dark = testing::RenderAlike(
        shown.bar, "time-bar-" + std::to_string(n) + ".png");
    const int signal = testing::CountColour(
        dark, dark.rect(), Colour(kit::Tokens::dark.signal).rgb());
    if (n == 1) {
      EXPECT_EQ(signal, 0) << "the empty-history line has no dot";
      EXPECT_EQ(shown.bar.accessibleName(), TimeBar::kNoHistory);
    } else {
      EXPECT_GT(signal, 60) << "the dot and the compared stretch";
    }
  }
}

}  // namespace
}  // namespace brevane::ui
