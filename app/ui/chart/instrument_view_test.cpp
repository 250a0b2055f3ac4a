/*
 * Drives a real chart view inside a small window with simulated pointer, focus and key input, then
 * checks the app model's state and, where the result is visual, pixels of the grabbed picture.
 * Each view test builds a fixture that shows the window and draws once, because item positions
 * come from the frame the model drew last. After a zoom or hover the tests let the morph run out
 * before they aim again. The final test needs no window: it compares the menu's item list for a
 * table of targets.
 */
#include "app/ui/chart/instrument_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>

#include "app/entry/test_support.h"
#include "app/model/testing/chart_fixture.h"
#include "app/tree/test_trees.h"
#include "app/ui/chart/plot.h"
#include "app/ui/style/chart_texts.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;
using MenuKind = ChartMenuItem::Kind;

// A window that keeps the keys its chart lets travel on.
class Window : public QWidget {
 public:
  // Qt passes a key press the focused widget ignores on to its parent, so a key lands here only
  // when the chart did not take it.
  std::vector<int> keys;

 protected:
  // The base class is not called: the event stays accepted and its journey ends here.
  void keyPressEvent(QKeyEvent* event) override {
    keys.push_back(event->key());
  }
};

// Member order matters. The view refers to the model and is owned by the window, so the window,
// declared after the model, is destroyed first and takes the view with it.
struct Shown {
  ChartModel model;
  Window window;
  InstrumentView* view;
  explicit Shown(bool interactive, kit::VTree tree = model::testing::TwoScans())
      : model(std::move(tree)),
        view(new InstrumentView(*model, interactive, &window)) {
    // No layout ties the two sizes together, so both are set. The tests' fixed points and the 960
    // by 600 plot rely on them.
    window.resize(960, 600);
    view->resize(960, 600);
    window.show();
    window.activateWindow();
    // A widget reports focus only while its window is active, so the focus checks depend on this
    // wait.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // The first draw gives the model a last frame, which At and the hit test read.
    Draw();
  }
  // Grabbing paints at once, without waiting for the event loop.
  QImage Draw() { return view->grab().toImage(); }
  // Qt sends no move to where the pointer already is: step away first.
  void Point(QPoint at) {
    QTest::mouseMove(view, QPoint(1, 1));
    QTest::mouseMove(view, at);
  }
  // The middle of the item's drawn shape.
  QPoint At(std::string_view id) {
    const model::DrawItem* item = model::testing::Item(*model->lastFrame, id);
    EXPECT_NE(item, nullptr) << id;
    // Taken from the resting shape, so a morph under way does not shift the point. The middle of
    // the bounding box lies inside the item because flame items rest as rectangles.
    return Plot::exactPath(item->resting).boundingRect().center().toPoint();
  }
  // Lets a morph run out on the manual clock.
  void Settle() {
    // The first draw shows the advanced clock's frame, the event pass delivers whatever was queued
    // meanwhile, and the second draw paints the outcome.
    model.advance(1);
    Draw();
    QCoreApplication::processEvents();
    Draw();
  }
};

TEST(InstrumentViewTest, HoverShowsTheNoteAndLeavingClearsIt) {
  testing::QtWarningsFail strict;
  Shown shown(true);
  EXPECT_FALSE(shown.view->animating()) << "an idle chart runs no frames";
  shown.Point(shown.At("a"));
  EXPECT_EQ(shown.model->hoverID(), "a");
  EXPECT_TRUE(shown.view->animating()) << "the hover morph runs";
  shown.Settle();
  EXPECT_FALSE(shown.view->animating());
  const QImage image = shown.Draw();
  // A second plot over the same model, frame and size tells where the view's note lies.
  Plot plot(*shown.model, *shown.model->lastFrame, QSizeF(960, 600), false);
  const std::optional<QRectF> note = plot.noteRect();
  ASSERT_TRUE(note.has_value());
  // The note's rectangle is in widget coordinates, so it matches image pixels only at a device
  // pixel ratio of 1.
  EXPECT_EQ(image.pixel(note->toRect().center().x(), note->top() + 2),
            QColor(0x0E, 0x10, 0x13).rgb());
  testing::SaveRender(image, "instrument-view-hover.png");

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(shown.view, &leave);
  EXPECT_EQ(shown.model->hoverID(), std::nullopt);
}

TEST(InstrumentViewTest, ClickZoomsIntoAnItemOutOfTheFocusAndEmptyOnlyFocuses) {
  Shown shown(true);
  // Empty space (below the flame's rows) only takes focus.
  shown.view->clearFocus();
  // Guards the premise: if an item lay here, the click below would test something else.
  ASSERT_EQ(model::AppModel::hit({950, 595}, shown.model->lastFrame),
            std::nullopt);
  QTest::mouseClick(shown.view, Qt::LeftButton, {}, QPoint(950, 595));
  EXPECT_EQ(shown.model->cursorID(), std::nullopt);
  EXPECT_EQ(shown.model->focusID(), "r");
  EXPECT_TRUE(shown.view->hasFocus());

  // Focus is dropped again so that the later check proves this click took it.
  shown.view->clearFocus();
  QTest::mouseClick(shown.view, Qt::LeftButton, {}, shown.At("b"));
  EXPECT_EQ(shown.model->cursorID(), "b");
  EXPECT_EQ(shown.model->focusID(), "b") << "a click on a folder zooms in";
  EXPECT_TRUE(shown.view->hasFocus());
  // The zoom moves the items, and clicks are judged against the last drawn frame, so the second
  // click has to wait for the new layout.
  shown.Settle();
  // The focus itself zooms out.
  QTest::mouseClick(shown.view, Qt::LeftButton, {}, shown.At("b"));
  EXPECT_EQ(shown.model->focusID(), "r");
}

TEST(InstrumentViewTest, ChartKeysGoToTheModelAndOthersTravelOn) {
  Shown shown(true);
  shown.view->setFocus();
  QTest::keyClick(shown.view, Qt::Key_Down);
  EXPECT_EQ(shown.model->cursorID(), "a") << "down: the first child";
  QTest::keyClick(shown.view, Qt::Key_Right);
  EXPECT_EQ(shown.model->cursorID(), "b") << "right: the next sibling";
  QTest::keyClick(shown.view, Qt::Key_Return);
  EXPECT_EQ(shown.model->focusID(), "b") << "return zooms into the cursor";
  shown.Settle();
  QTest::keyClick(shown.view, Qt::Key_Escape);
  EXPECT_EQ(shown.model->focusID(), "r") << "escape zooms out";
  // Zooms through the model directly, to give Backspace the same starting point Escape had.
  shown.model->zoom("b");
  shown.Settle();
  QTest::keyClick(shown.view, Qt::Key_Backspace);
  EXPECT_EQ(shown.model->focusID(), "r") << "backspace goes up, as escape";
  // Checked before the loop below, which adds keys to the same list.
  EXPECT_TRUE(shown.window.keys.empty()) << "the chart took its keys";
  // Shortcuts travel on to the window, E among them with Ctrl.
  for (auto [key, modifiers] : {std::pair{Qt::Key_Q, Qt::ControlModifier},
                                std::pair{Qt::Key_E, Qt::ControlModifier},
                                std::pair{Qt::Key_F5, Qt::NoModifier}}) {
    QTest::keyClick(shown.view, key, modifiers);
    // Searched for rather than compared as a whole: QTest also sends a press of Ctrl itself, which
    // may be recorded too.
    EXPECT_NE(std::ranges::find(shown.window.keys, key),
              shown.window.keys.end())
        << key;
  }
}

// The chart is reached by Tab like any control, and while it holds the
// focus a ring in the accent colour marks the item the keys act on: the
// focus, then the cursor's.
TEST(InstrumentViewTest, TabReachesTheChartAndARingMarksTheKeysItem) {
  Shown shown(true);
  const QRgb accent = QColor(0xFF, 0x5A, 0x1F).rgb();
  const auto ringAt = [&](std::string_view id) {
    // Points into the last frame, which the draw below may replace, so the box is computed before
    // drawing.
    const model::DrawItem* item =
        model::testing::Item(*shown.model->lastFrame, id);
    EXPECT_NE(item, nullptr) << id;
    if (item == nullptr) return false;
    // Rounded outwards. With an edge at 100.4, left is 100 and the ring, 2 wide and set inside the
    // edge, covers 100.4 to 102.4: pixel 101 is pure accent, while 100 is blended.
    const QRect box =
        Plot::exactPath(item->resting).boundingRect().toAlignedRect();
    // Just inside the left edge, halfway down.
    return shown.Draw().pixel(box.left() + 1, box.center().y()) == accent;
  };
  shown.view->clearFocus();
  EXPECT_FALSE(ringAt("r")) << "no ring without the focus";
  // Setting focus from code works whatever the policy, so the Tab flag needs its own check.
  EXPECT_TRUE(shown.view->focusPolicy() & Qt::TabFocus);
  shown.view->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(shown.view->hasFocus());
  EXPECT_TRUE(ringAt("r")) << "the focus is ringed";
  QTest::keyClick(shown.view, Qt::Key_Down);
  ASSERT_EQ(shown.model->cursorID(), "a");
  EXPECT_TRUE(ringAt("a")) << "then the cursor";
  EXPECT_FALSE(ringAt("b"));
  // The cursor stays on its item; only the lost focus removes the ring.
  shown.view->clearFocus();
  EXPECT_FALSE(ringAt("a")) << "the ring goes with the focus";
}

TEST(InstrumentViewTest, MenuActsOnTheFolderUnderThePointerWhenItOpened) {
  Shown shown(true);
  shown.Point(shown.At("a"));
  QSignalSpy chosen(shown.view, &InstrumentView::menuChosen);
  QMenu* menu = shown.view->openMenu(shown.At("a"));
  ASSERT_NE(menu, nullptr);
  QStringList titles;
  for (QAction* action : menu->actions()) titles << action->text();
  // The divider counts as an action with empty text, so it holds a place in the list and Copy Path
  // is at index 1.
  EXPECT_EQ(titles, (QStringList{"Reveal in File Manager", "Copy Path",
                                 "Open in Terminal", "", "Explain\u2026"}));
  // Moves the hover while the menu is open: the choice must still carry the id captured at
  // opening.
  shown.model->setHover(std::string("b"));
  menu->actions()[1]->trigger();
  ASSERT_EQ(chosen.count(), 1);
  EXPECT_EQ(chosen[0][0].value<MenuKind>(), MenuKind::copyPath);
  EXPECT_EQ(chosen[0][1].value<std::string>(), "a");
}

TEST(InstrumentViewTest, NotInteractiveIgnoresPointerFocusMenuAndKeys) {
  Shown shown(false);
  shown.Point(shown.At("a"));
  QTest::mouseClick(shown.view, Qt::LeftButton, {}, shown.At("a"));
  EXPECT_EQ(shown.model->hoverID(), std::nullopt);
  EXPECT_EQ(shown.model->cursorID(), std::nullopt);
  EXPECT_FALSE(shown.view->hasFocus());
  EXPECT_EQ(shown.view->openMenu(shown.At("a")), nullptr);
  QTest::keyClick(shown.view, Qt::Key_Down);
  EXPECT_EQ(shown.model->cursorID(), std::nullopt);
  EXPECT_EQ(shown.model->focusID(), "r");
  // Sets the hover past the view's own input handling, so this shows that a model change does not
  // start the driver either.
  shown.model->setHover(std::string("a"));
  EXPECT_FALSE(shown.view->animating()) << "no animation off screen";
  EXPECT_FALSE(shown.view->accessibleName().isEmpty());
}

TEST(ChartMenuTest, ItemsFollowTheTarget) {
  kit::testing::Builder b("v");
  b.add("v", std::nullopt, {10}).role = kit::DiskRole::volume;
  b.add("h", "v", {4}).role = kit::DiskRole::root;
  b.add("j", "v", {1}).role = kit::DiskRole::joiner;
  b.add("f", "v", {2}).role = kit::DiskRole::free;
  b.add("o", "v", {2}).role = kit::DiskRole::otherVolume;
  b.add("d", "h", {4});
  const std::optional<kit::VTree> tree = b.finished();
  const std::vector<ChartMenuItem> full{
      {MenuKind::reveal, "Reveal in File Manager"},
      {MenuKind::copyPath, "Copy Path"},
      {MenuKind::openTerminal, "Open in Terminal"},
      {MenuKind::divider, ""},
      {MenuKind::explain, "Explain\u2026"}};
  // One call of the menu builder: no tree at all, an id and an optional note that the item is
  // gone, with the items expected in order.
  struct Case {
    std::optional<kit::VTree> tree;
    std::string id;
    std::optional<std::string> gone;
    std::vector<ChartMenuItem> items;
  };
  // An id the tree lacks, or no tree, still gets the full menu, as does the root role. The volume,
  // joiner, free and other-volume roles get none. A gone text cuts the menu for "d" to that note
  // and Copy Path.
  const Case cases[] = {
      {tree, "d", std::nullopt, full},
      {tree, "h", std::nullopt, full},
      {tree, "missing", std::nullopt, full},
      {std::nullopt, "d", std::nullopt, full},
      {tree, "v", std::nullopt, {}},
      {tree, "j", std::nullopt, {}},
      {tree, "f", std::nullopt, {}},
      {tree, "o", std::nullopt, {}},
      {tree,
       "d",
       "d is not on disk now",
       {{MenuKind::note, "d is not on disk now"},
        {MenuKind::copyPath, "Copy Path"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChartMenu(c.tree, c.id, c.gone), c.items) << c.id;
  }
}

}  // namespace
}  // namespace brevane::ui
