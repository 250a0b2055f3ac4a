/*
 * Checks the scan-level menu in three steps: the choices as plain data, the filled menu with the
 * scans its actions start, and the passive picture shown where menus are off. The first test
 * flattens the sections to strings and compares them across index, tree and history states. The
 * others build the widget on a chart model and read the result back from the model or the widget.
 */
#include "app/ui/scan/scan_level_menu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "app/model/testing/chart_fixture.h"
#include "app/records/scan_history.h"
#include "app/ui/scan/scan_choices.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;

// Only the level and the seconds vary; the other estimate fields get the same filler in each
// entry.
kit::ScanHistory::ETATable Table(
    std::initializer_list<std::pair<const char*, double>> entries) {
  kit::ScanHistory::ETATable table;
  for (const auto& [level, seconds] : entries) {
    table[level] = kit::ScanHistory::ETA{seconds, "", "history", 1};
  }
  return table;
}

// The menu's content as text: section headers in brackets.
std::vector<std::string> Text(const std::vector<ScanChoiceSection>& sections) {
  std::vector<std::string> out;
  for (const ScanChoiceSection& s : sections) {
    out.push_back("[" + s.header + "]");
    for (const ScanChoice& item : s.items) out.push_back(item.title);
  }
  return out;
}

TEST(ScanChoicesTest, SectionsAndEstimatesFollowIndexTreeAndHistory) {
  kit::ScanHistory history;
  // The values sit near rounding edges. 7140 s is 119 min and must read "~2 h", while 35700 s is
  // 595 min and must stay "~9 h 55 min".
  history.eta.full = Table({{"none", 3600},
                            {"75", 5400},
                            {"50", 7140},
                            {"25", 36000},
                            {"10", 35700}});
  // Incremental estimates lack the 50 % level.
  history.eta.incremental =
      Table({{"none", 45}, {"75", 3540}, {"25", 60}, {"10", 90}});
  struct Case {
    const char* name;
    bool tree;
    bool noIndex;
    std::optional<kit::ScanHistory> history;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"no history",
       true,
       false,
       std::nullopt,
       {"[Scan what changed]", "No limit", "75 %", "50 %", "25 %", "10 %",
        "[Full scan]", "No limit", "75 %", "50 %", "25 %", "10 %"}},
      {"incremental missing one level",
       true,
       false,
       history,
       {"[Scan what changed]", "No limit \u00B7 <1 min", "75 % \u00B7 ~59 min",
        "50 %", "25 % \u00B7 ~1 min", "10 % \u00B7 ~2 min", "[Full scan]",
        "No limit \u00B7 ~1 h", "75 % \u00B7 ~1 h 30 min", "50 % \u00B7 ~2 h",
        "25 % \u00B7 ~10 h", "10 % \u00B7 ~9 h 55 min"}},
      {"no index",
       true,
       true,
       history,
       {"[Scan with]", "No limit \u00B7 ~1 h", "75 % \u00B7 ~1 h 30 min",
        "50 % \u00B7 ~2 h", "25 % \u00B7 ~10 h", "10 % \u00B7 ~9 h 55 min"}},
      {"no tree yet",
       false,
       false,
       std::nullopt,
       {"[Scan with]", "No limit", "75 %", "50 %", "25 %", "10 %"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new model for each case keeps index and history settings from leaking into the next one.
    // Passing nullopt gives a model without a tree.
    ChartModel chart = c.tree ? ChartModel() : ChartModel(std::nullopt);
    chart->setNoIndex(c.noIndex);
    chart->setScanHistory(c.history);
    EXPECT_EQ(Text(ScanChoices(*chart)), c.want);
  }
}

TEST(ScanLevelMenuTest, TheMenuHoldsTheChoicesAndEachAskForItsScan) {
  ChartModel chart;
  ScanLevelMenu menu(*chart, ViewEnv{}, kit::Tokens::dark);
  EXPECT_FALSE(menu.toolTip().isEmpty());
  QMenu* shown = menu.menu();
  // Fatal, because the lines below dereference the pointer.
  ASSERT_NE(shown, nullptr);
  QStringList titles;
  for (QAction* action : shown->actions()) titles << action->text();
  // Section headers are actions too and count in the indices used below: 0 and 6 are headers, 3 is
  // "50 %" of the first section and 11 is "10 %" of the full scan.
  EXPECT_EQ(titles, (QStringList{"Scan what changed", "No limit", "75 %",
                                 "50 %", "25 %", "10 %", "Full scan",
                                 "No limit", "75 %", "50 %", "25 %", "10 %"}));
  // Without an engine the model records each request as its scan state.
  shown->actions()[3]->trigger();
  ASSERT_TRUE(chart->scan());
  EXPECT_EQ(chart->scan()->throttle, kit::Throttle::p50);
  EXPECT_EQ(chart->scan()->mode, "incremental");
  // The same menu is used again while a scan is already recorded; the second request must replace
  // the first one's level and mode.
  shown->actions()[11]->trigger();
  EXPECT_EQ(chart->scan()->throttle, kit::Throttle::p10);
  EXPECT_EQ(chart->scan()->mode, "full");
  // Filled afresh at each opening.
  chart->setNoIndex(true);
  // Without an index there is one section: a header and five levels make 6 actions, down from 12.
  EXPECT_EQ(menu.menu()->actions().size(), 6);
}

TEST(ScanLevelMenuTest, WithoutMenusItIsAPictureThatDimsWhenItsHostIsOff) {
  testing::QtWarningsFail strict;
  ChartModel chart;
  QWidget host;
  // The host owns the picture and is declared after the chart, so the picture is destroyed before
  // the model it refers to.
  auto* picture = new ScanLevelMenu(*chart, ViewEnv{.nativeMenus = false},
                                    kit::Tokens::dark, &host);
  EXPECT_EQ(picture->sizeHint().width(), 16);
  EXPECT_EQ(picture->menu(), nullptr);
  EXPECT_TRUE(picture->toolTip().isEmpty());
  EXPECT_DOUBLE_EQ(picture->chevronOpacity(), 1);
  // Qt disables child widgets along with their parent, so the picture dims without being told
  // directly.
  host.setEnabled(false);
  EXPECT_DOUBLE_EQ(picture->chevronOpacity(), 0.5);
  testing::SaveRender(testing::Render(*picture), "scan-level-chevron-off.png");
}

}  // namespace
}  // namespace brevane::ui
