#include "app/ui/top/mode_tabs.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/model/testing/chart_fixture.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using Mode = kit::Instrument::Mode;

std::vector<bool> Selected(const ModeTabs& tabs) {
  std::vector<bool> out;
  for (const QAbstractButton* tab : tabs.tabs())
    out.push_back(tab->isChecked());
  return out;
}

TEST(ModeTabsTest, TabsSwitchTheModeAndTheWumpTabLeavesNoModeSelected) {
  testing::QtWarningsFail strict;
  model::testing::ChartModel model;
  // Inside a window: the offscreen platform has no size hints for a
  // top-level widget of fixed size.
  QWidget window;
  ModeTabs tabs(*model, kit::Tokens::dark, &window);
  window.show();
  ASSERT_EQ(tabs.tabs().size(), 4u);
  std::vector<QString> titles;
  for (const QAbstractButton* tab : tabs.tabs()) titles.push_back(tab->text());
  EXPECT_EQ(titles, (std::vector<QString>{"Flame", "Rings", "Blocks", "Wump"}));
  EXPECT_EQ(tabs.accessibleName(), "View");
  EXPECT_EQ(Selected(tabs), (std::vector<bool>{true, false, false, false}));

  QTest::mouseClick(tabs.tabs()[2], Qt::LeftButton);
  EXPECT_EQ(model->mode(), Mode::blocks);
  EXPECT_EQ(Selected(tabs), (std::vector<bool>{false, false, true, false}));

  QTest::mouseClick(tabs.wump(), Qt::LeftButton);
  EXPECT_TRUE(model->showWump());
  EXPECT_EQ(model->mode(), Mode::blocks) << "the mode stays behind the wump";
  EXPECT_EQ(Selected(tabs), (std::vector<bool>{false, false, false, true}));
  testing::RenderAlike(tabs, "mode-tabs-wump.png");

  // The selected mode's tab again only leaves the wump view.
  QTest::mouseClick(tabs.tabs()[2], Qt::LeftButton);
  EXPECT_FALSE(model->showWump());
  EXPECT_EQ(Selected(tabs), (std::vector<bool>{false, false, true, false}));
  // A second click on a selected tab keeps it selected.
  QTest::mouseClick(tabs.tabs()[2], Qt::LeftButton);
  EXPECT_TRUE(tabs.tabs()[2]->isChecked());

  QTest::mouseClick(tabs.tabs()[1], Qt::LeftButton);
  EXPECT_EQ(model->mode(), Mode::rings);
  // A change the model makes elsewhere shows too.
  model->setShowWump(true);
  EXPECT_EQ(Selected(tabs), (std::vector<bool>{false, false, false, true}));
  model->setShowWump(false);
  EXPECT_EQ(Selected(tabs), (std::vector<bool>{false, true, false, false}));
  testing::RenderAlike(tabs, "mode-tabs-rings.png");
}

}  // namespace
}  // namespace brevane::ui
