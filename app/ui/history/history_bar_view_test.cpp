/*
 * Drives the history bar with pointer, key and accessible input and reads the outcome from the
 * model. BarShown holds the model, a window and the bar; the tests that send input call Show()
 * first, and Settle() lets queued work finish before a result is read. The week fixture starts
 * with the compared scan at stop 3 and the shown one at stop 5, and its stop 1 has no tree, which
 * explains the indexes expected below. The last tests look at labels and at rendered pixels.
 */
#include "app/ui/history/history_bar_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "app/entry/test_support.h"
#include "app/history/history_text.h"
#include "app/model/testing/history_fixture.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using Handle = HistoryBarView::Handle;
using testing::HistoryModel;
using testing::WeekOfScans;

// A window that keeps the keys its bar lets travel on.
class BarWindow : public QWidget {
 public:
  // Keys that reached the window, in order; a key the bar accepts does not get here.
  std::vector<int> keys;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    keys.push_back(event->key());
  }
};

// Model, window and bar for one test. The order of the members matters: the window is destroyed
// before the model, so the bar it owns is deleted while the model it refers to still lives.
struct BarShown {
  HistoryModel model;
  BarWindow window;
  HistoryBarView* bar;
  explicit BarShown(bool interactive = true,
                    std::optional<kit::HistoryBar> history = WeekOfScans())
      : model(std::move(history)),
        bar(new HistoryBarView(*model, interactive, &window)) {
    auto* rows = new QVBoxLayout(&window);
    rows->setContentsMargins(0, 0, 0, 0);
    // The stretch takes the spare height and keeps the bar, fixed at 34, at the bottom of the
    // window, which is 60 high.
    rows->addStretch();
    rows->addWidget(bar);
    window.resize(600, 60);
    bar->setFixedHeight(34);
  }
  void Show() {
    window.show();
    window.activateWindow();
    // A failure here leaves only Show(); the test that called it runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // The point on the track at bar position f.
  QPoint At(double f) const {
    const QRectF track = bar->track();
    return QPointF(track.left() + f * track.width(), track.center().y())
        .toPoint();
  }
  double P(int stop) const {
    return bar->positions()[static_cast<std::size_t>(stop)];
  }
  const kit::HistoryBar& History() { return *model->history(); }
  // Lets the model's tasks run.
  void Settle() {
    // Several rounds, because a task that runs may queue the next one.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST(HistoryBarViewTest, PointerMovesTheNearerHandleTieToTheShownOne) {
  const kit::HistoryBar bar = WeekOfScans();
  const std::vector<double> p = {0.0, 0.2, 0.4, 0.6, 0.8, 1.0};
  struct Case {
    double f;
    Handle want;
  };
  // 0.8 lies midway between the handles at 0.6 and 1. A hundredth to either side decides the
  // choice, and 1.2 stands for a pointer beyond the right end.
  for (const Case& c :
       {Case{0.8, Handle::showing}, Case{0.0, Handle::compare},
        Case{0.79, Handle::compare}, Case{0.81, Handle::showing},
        Case{1.2, Handle::showing}}) {
    EXPECT_EQ(HistoryBarView::handleFor(c.f, p, bar), c.want) << c.f;
  }
}

TEST(HistoryBarViewTest, LabelsSayNowOrTheAgeWithoutAgo) {
  const kit::HistoryBar bar = WeekOfScans();
  const kit::Time now = testing::HistoryNow();
  EXPECT_EQ(HistoryBarView::labelOf(bar.stops[5], now), "Now");
  EXPECT_EQ(HistoryBarView::labelOf(bar.stops[4], now), "3 h");
  EXPECT_EQ(HistoryBarView::labelOf(bar.stops[0], now), "7 days");
  // The same moment as now but without the now mark, so the wording hangs on the mark and not on
  // the age.
  kit::HistoryStop fresh = bar.stops[4];
  fresh.at = now;
  EXPECT_EQ(HistoryBarView::labelOf(fresh, now), "just now");
}

TEST(HistoryBarViewTest, DraggingTheCompareHandleJumpsFromTreeToTree) {
  BarShown shown;
  shown.Show();
  // From the compared stop toward the oldest: the stop without a tree
  // (1) is passed over for the nearest one with a tree.
  QTest::mousePress(shown.bar, Qt::LeftButton, {}, shown.At(shown.P(3)));
  QTest::mouseMove(shown.bar, shown.At(shown.P(1)));
  // The compared scan moves at once, with the button still down.
  EXPECT_EQ(shown.History().compare, 2);
  QTest::mouseMove(shown.bar, shown.At(0.0));
  EXPECT_EQ(shown.History().compare, 0);
  QTest::mouseRelease(shown.bar, Qt::LeftButton, {}, shown.At(0));
  EXPECT_EQ(shown.History().showing, 5) << "the shown scan stays";
}

TEST(HistoryBarViewTest, DraggingTheShownHandleScrubsAndSettlesOnRelease) {
  BarShown shown;
  shown.Show();
  QTest::mousePress(shown.bar, Qt::LeftButton, {}, shown.At(1.0));
  ASSERT_TRUE(shown.model->showingDrag.has_value()) << "a drag is open";
  // A little off the stop, so the model must have been given the pointer's own position and not
  // that of the stop.
  QTest::mouseMove(shown.bar, shown.At(shown.P(4) + 0.01));
  ASSERT_TRUE(shown.model->lastDrag.has_value());
  // At() rounds to whole pixels; on a track near 600 wide half a pixel is under 0.001, well within
  // the tolerance.
  EXPECT_NEAR(shown.model->lastDrag->p, shown.P(4) + 0.01, 0.01);
  EXPECT_EQ(shown.model->lastDrag->xs, shown.bar->positions());
  QTest::mouseRelease(shown.bar, Qt::LeftButton, {}, shown.At(shown.P(4)));
  // The release hands the model a task, so the outcome is read after the event loop has run.
  shown.Settle();
  EXPECT_FALSE(shown.model->showingDrag.has_value()) << "the drag ended";
  EXPECT_EQ(shown.History().showing, 4);
  EXPECT_EQ(shown.History().compare, 3);
}

TEST(HistoryBarViewTest, ArrowsStepTheShownScanShiftArrowsTheCompared) {
  struct Case {
    const char* name;
    int key;
    bool shift;
    int compare, showing;  // before
    int wantCompare, wantShowing;
  };
  // The shown scan does not step onto the compared one (4 stays 4 above 3), nor the compared onto
  // the shown (4 stays 4 below 5). With Shift and Left the compared scan jumps from 2 to 0 over
  // the stop without a tree.
  const Case cases[] = {
      {"left", Qt::Key_Left, false, 3, 5, 3, 4},
      {"right at now", Qt::Key_Right, false, 3, 5, 3, 5},
      {"left onto the compared", Qt::Key_Left, false, 3, 4, 3, 4},
      {"shift left over no tree", Qt::Key_Left, true, 2, 5, 0, 5},
      {"shift right at the last allowed", Qt::Key_Right, true, 4, 5, 4, 5},
  };
  for (const Case& c : cases) {
    kit::HistoryBar bar = WeekOfScans();
    bar.compare = c.compare;
    bar.showing = c.showing;
    BarShown shown(true, bar);
    shown.Show();
    shown.bar->setFocus();
    QTest::keyClick(shown.bar, static_cast<Qt::Key>(c.key),
                    c.shift ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(shown.History().compare, c.wantCompare) << c.name;
    EXPECT_EQ(shown.History().showing, c.wantShowing) << c.name;
    // Checked also where nothing moved: an arrow left unaccepted would go on to the window, the
    // bar's parent.
    EXPECT_EQ(
        std::count(shown.window.keys.begin(), shown.window.keys.end(), c.key),
        0)
        << c.name << ": the arrow travelled";
  }
}

TEST(HistoryBarViewTest, WhenNotInteractiveOnlyTheAccessibleActionsWork) {
  BarShown shown(false);
  shown.Show();
  EXPECT_EQ(shown.bar->focusPolicy(), Qt::NoFocus);
  // In an interactive bar this click would take the compared scan to stop 0.
  QTest::mouseClick(shown.bar, Qt::LeftButton, {}, shown.At(0));
  shown.Settle();
  EXPECT_EQ(shown.History(), WeekOfScans()) << "a click changed the history";
  QAccessibleInterface* element =
      QAccessible::queryAccessibleInterface(shown.bar);
  ASSERT_NE(element, nullptr);
  ASSERT_EQ(element->childCount(), 2);
  QAccessibleInterface* compare = element->child(0);
  QAccessibleInterface* showing = element->child(1);
  EXPECT_EQ(compare->text(QAccessible::Name), "Compared with");
  EXPECT_EQ(showing->text(QAccessible::Value), "Showing: now");
  const QString decrease = QAccessibleActionInterface::decreaseAction();
  // A decrease is a step of -1, so the compared scan goes from 3 to 2, and below the shown one
  // from 5 to 4.
  compare->actionInterface()->doAction(decrease);
  EXPECT_EQ(shown.History().compare, 2);
  showing->actionInterface()->doAction(decrease);
  EXPECT_EQ(shown.History().showing, 4);
  EXPECT_EQ(shown.bar->spokenValue(Handle::compare).rfind("Compared with: ", 0),
            0u);
}

// Three scans of the last minute, the shown one among them: the bar names
// each apart and keeps naming them as the minutes pass.
TEST(HistoryBarViewTest, ScansOfOneMinuteReadApartAndAgeWithTheClock) {
  const kit::Time now = testing::HistoryNow();
  using std::chrono::seconds;
  kit::HistoryBar bar;
  // Oldest first, each with a tree; the last one alone carries the now mark.
  bar.stops = {{now - seconds(50), true, false, std::nullopt},
               {now - seconds(30), true, false, std::nullopt},
               {now - seconds(10), true, false, std::nullopt},
               {now, true, true, std::nullopt}};
  bar.compare = 0;
  bar.showing = 2;
  BarShown shown(true, bar);
  shown.bar->resize(600, 34);
  EXPECT_EQ(HistoryBarView::labelsOf(bar.stops, shown.model->historyNow),
            (std::vector<std::string>{"50 s", "30 s", "10 s", "Now"}));
  testing::RenderAlike(*shown.bar, "history-bar-one-minute.png");

  // Once the model waits for the next minute.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return shown.model.clock->scheduled() == 1; }, 60000));
  shown.model.clock->advance(std::chrono::minutes(2));
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return shown.model->historyNow > now; }, 60000));
  // Two minutes on, 50 s has become 2 min 50 s, while the marked stop still reads Now although its
  // own time is two minutes old.
  EXPECT_EQ(HistoryBarView::labelsOf(bar.stops, shown.model->historyNow),
            (std::vector<std::string>{"2 min 50 s", "2 min 30 s", "2 min 10 s",
                                      "Now"}));
  testing::RenderAlike(*shown.bar, "history-bar-one-minute-later.png");
}

TEST(HistoryBarViewTest, RendersNowScrubbedAndOneStopAlikeUnderEitherLook) {
  testing::QtWarningsFail strict;
  kit::HistoryBar back = WeekOfScans();
  back.compare = 2;
  back.showing = 4;
  // Both handles on one stop, the case in which the drawing order shows.
  kit::HistoryBar same = WeekOfScans();
  same.compare = 3;
  same.showing = 3;
  const std::pair<const char*, kit::HistoryBar> states[] = {
      {"now", WeekOfScans()}, {"back", back}, {"one-stop", same}};
  for (const auto& [name, bar] : states) {
    BarShown shown(true, bar);
    shown.bar->resize(600, 34);
    const QImage dark = testing::RenderAlike(
        *shown.bar, std::string("history-bar-") + name + ".png");
    // The filled handle covers the hollow one: no background inside it.
    const QPoint shownAt = shown.At(shown.P(bar.showing));
    // The mask drops the alpha byte so that only the colour is compared.
    EXPECT_EQ(dark.pixel(shownAt) & 0xFFFFFF,
              Colour(kit::Tokens::dark.signal).rgb() & 0xFFFFFF)
        << name;
  }
  // Narrow: labels thin out to one every 64 pt, none pushed off the ends.
  BarShown narrow;
  // At 200 the label gap of 64 is about 0.32 of the bar, against about 0.107 at 600.
  narrow.window.resize(200, 60);
  narrow.bar->resize(200, 34);
  testing::RenderAlike(*narrow.bar, "history-bar-narrow.png");
  BarShown none(true, std::nullopt);
  none.bar->resize(600, 34);
  const QImage empty = testing::RenderOnBackground(*none.bar);
  EXPECT_EQ(testing::CountColour(empty, empty.rect(),
                                 Colour(kit::Tokens::dark.bg).rgb()),
            600 * 34)
      << "no history draws nothing";
}

}  // namespace
}  // namespace brevane::ui
