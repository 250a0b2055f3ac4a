/*
 * Checks the history commands through their menu actions, their bare bracket keys and real menu
 * clicks, reading the outcome back from the model. Each test builds a CommandsShown, whose window
 * must be active and whose chart must hold the focus before keys are sent. The week's history
 * starts with stop 5, now, shown and stop 3 compared, and the expected numbers follow from that.
 */
#include "app/ui/history/history_commands.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include "app/model/testing/history_fixture.h"

namespace brevane::ui {
namespace {

using Item = HistoryCommands::Item;
using testing::HistoryModel;
using testing::WeekOfScans;

// A window with a View menu in its menu bar, a text field and the
// commands over a model with the week's history.
struct CommandsShown {
  HistoryModel model;
  QWidget window;
  QMenuBar* bar = new QMenuBar(&window);
  QMenu* view = bar->addMenu("View");
  QLineEdit* field = new QLineEdit(&window);
  QWidget* chart = new QWidget(&window);
  // Declared last and so destroyed first: the commands refer to the model and to the View menu,
  // which the window deletes along with its menu bar.
  HistoryCommands commands{*model, *view};

  explicit CommandsShown(std::optional<kit::HistoryBar> history = WeekOfScans())
      : model(std::move(history)) {
    auto* rows = new QVBoxLayout(&window);
    rows->setMenuBar(bar);
    rows->addWidget(field);
    rows->addWidget(chart);
    chart->setFocusPolicy(Qt::StrongFocus);
    window.resize(400, 200);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    // Keeps the focus off the line edit, which would otherwise take the brackets as text.
    chart->setFocus();
  }
  // Needs a model with a history, so the case built from std::nullopt reads the actions alone.
  const kit::HistoryBar& History() { return *model->history(); }
};

TEST(HistoryCommandsTest, EnabledWithAHistoryBackToNowOnlyInThePast) {
  kit::HistoryBar past = WeekOfScans();
  past.showing = 4;
  struct Case {
    const char* name;
    std::optional<kit::HistoryBar> bar;
    bool steps, back;
  };
  for (const Case& c : {Case{"none", std::nullopt, false, false},
                        Case{"at now", WeekOfScans(), true, false},
                        Case{"in the past", past, true, true}}) {
    CommandsShown shown(c.bar);
    for (Item item : {Item::earlier, Item::later, Item::compareEarlier,
                      Item::compareLater}) {
      EXPECT_EQ(shown.commands.action(item)->isEnabled(), c.steps) << c.name;
    }
    EXPECT_EQ(shown.commands.action(Item::backToNow)->isEnabled(), c.back)
        << c.name;
  }
  CommandsShown shown;
  // No events are processed between this step and the check, so an update left to the event loop
  // would come too late.
  shown.model->stepShowing(-1);
  EXPECT_TRUE(shown.commands.action(Item::backToNow)->isEnabled())
      << "follows the model at once";
}

TEST(HistoryCommandsTest, BareKeysStepAndCompare) {
  CommandsShown shown;
  QTest::keyClick(shown.chart, '[');
  EXPECT_EQ(shown.History().showing, 4);
  QTest::keyClick(shown.chart, ']');
  EXPECT_EQ(shown.History().showing, 5);
  // QTest's "{" with Shift matches no bare "{" shortcut; a real Shift+[
  // does (the view host's test presses it).
  QTest::keyClick(shown.chart, '{');
  EXPECT_EQ(shown.History().compare, 2);
  QTest::keyClick(shown.chart, '}');
  EXPECT_EQ(shown.History().compare, 3);
  // Leaves now for stop 4 first, because triggering a disabled action does nothing.
  QTest::keyClick(shown.chart, '[');
  shown.commands.action(Item::backToNow)->trigger();
  EXPECT_EQ(shown.History().showing, 5);
}

TEST(HistoryCommandsTest, MenuClicksStepAndATextFieldTakesTheBracket) {
  CommandsShown shown;
  // Uses popup(), which returns at once where exec() would block the test. The ASSERT leaves just
  // this lambda, so a menu that never appears shows up again as a wrong stop in the checks that
  // follow.
  auto click = [&](Item item) {
    shown.view->popup(shown.window.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown.view));
    QAction* action = shown.commands.action(item);
    QTest::mouseClick(shown.view, Qt::LeftButton, {},
                      shown.view->actionGeometry(action).center());
  };
  click(Item::earlier);
  EXPECT_EQ(shown.History().showing, 4);

  // A focused line edit takes the bracket, by key and by menu alike.
  shown.field->setFocus();
  shown.field->setText("ab");
  // Selects the "b", so the key's "[" replaces it and the menu's "]" lands after it: "ab" becomes
  // "a[" and then "a[]".
  shown.field->setSelection(1, 1);
  QTest::keyClick(shown.field, '[');
  click(Item::later);
  EXPECT_EQ(shown.field->text(), "a[]");
  EXPECT_EQ(shown.History().showing, 4) << "the history moved";
  // A read-only one does not.
  shown.field->setReadOnly(true);
  // Stop 4 is shown and stop 3 compared, so a step back would land on the compared stop.
  QTest::keyClick(shown.field, '[');
  EXPECT_EQ(shown.History().showing, 4) << "at the compared stop: no step";
  QTest::keyClick(shown.field, ']');
  EXPECT_EQ(shown.History().showing, 5);
  EXPECT_EQ(shown.field->text(), "a[]");
}

}  // namespace
}  // namespace brevane::ui
