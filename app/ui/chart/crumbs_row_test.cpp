// The row above the chart: the path bar and the change legend.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QTest>

#include "app/entry/test_support.h"
#include "app/model/testing/history_fixture.h"
#include "app/tree/test_trees.h"
#include "app/ui/chart/breadcrumb_bar.h"
#include "app/ui/chart/change_legend.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

using Kind = BreadcrumbBar::Piece::Kind;
using model::testing::ChartModel;

// The whole drive: a volume with its name and size, holding "home".
kit::VTree DriveTree() {
  // The volume is added without a parent and so becomes the root, which is what the layout
  // compares a crumb with before giving it the drive symbol. The volume name is what the second
  // text is expected to start with.
  kit::testing::Builder b("v");
  kit::VNode& v = kit::testing::named(b.add("v", std::nullopt, {10e9}), "Data");
  v.role = kit::DiskRole::volume;
  v.facts.edit().volumeName = "nvme0n1p2";
  v.facts.edit().volumeCapacity = 512e9;
  kit::testing::named(b.add("h", "v", {4e9}), "home").role =
      kit::DiskRole::root;
  // The ampersand matters: Qt menus and labels read it as a mnemonic mark, and the path bar has to
  // show it unchanged.
  kit::testing::named(b.add("d", "h", {3e9}), "R&D notes");
  return b.finished();
}

std::vector<std::pair<Kind, QString>> PiecesOf(const model::AppModel& model) {
  std::vector<std::pair<Kind, QString>> out;
  // No width is passed, so names are not squeezed and the texts do not depend on a bar's size.
  for (const auto& piece : BreadcrumbBar::layout(model, 18)) {
    out.emplace_back(piece.kind, piece.text);
  }
  return out;
}

// A name of thousands of characters is cut in the middle, and a row wider
// than the bar gives way, the current folder last: nothing is pushed past
// the window.
TEST(BreadcrumbBarTest, AVeryLongNameIsCutToFitTheBar) {
  testing::QtWarningsFail strict;
  ChartModel model;
  const std::string longName = "start" + std::string(3000, 'x') + "end";
  // The long crumb sits above the loaded root and has no node id.
  model->setAbove({{"", longName, std::nullopt, "/" + longName}});
  model->setFocusID("a11");
  // Zero skips the fitting and leaves only the cap of 360. At 400 the names must give way: five
  // labels and four separators have eight gaps, 48 in all, and with the capped name that is
  // already 408. The long name comes first in the row and has plenty to give, so the short ones
  // need not shrink.
  for (const double width : {0.0, 1200.0, 400.0}) {
    SCOPED_TRACE(width);
    const auto pieces = BreadcrumbBar::layout(*model, 18, width);
    ASSERT_FALSE(pieces.empty());
    const auto& first = pieces.front();
    ASSERT_EQ(first.kind, Kind::label);
    // Only two letters are checked, as how many survive the cut depends on the font's metrics.
    EXPECT_TRUE(first.text.startsWith("st")) << first.text.toStdString();
    EXPECT_TRUE(first.text.contains(QChar(0x2026)));
    EXPECT_LE(first.rect.width(), 360);
    if (width > 0) {
      EXPECT_LE(pieces.back().rect.right(), width);
    }
    EXPECT_EQ(pieces.back().text, "a11") << "the current name stays whole";
  }
  BreadcrumbBar bar(*model);
  // The spoken name is joined from the model's crumbs, not from the cut pieces, so a narrow bar
  // must not shorten it.
  bar.resize(400, 18);
  EXPECT_TRUE(bar.accessibleName().startsWith(QString::fromStdString(longName)))
      << "spoken in full";
}

TEST(BreadcrumbBarTest, ClickingACrumbGoesUpAndDropsTheCrumbsBelow) {
  testing::QtWarningsFail strict;
  ChartModel model;
  // Puts one crumb ahead of the tree's own, so crumb 0 is home, 1 is r and 2 is a.
  model->setAbove({{"", "home", std::nullopt, "/home"}});
  model->setFocusID("a11");
  BreadcrumbBar bar(*model);
  bar.resize(500, 18);
  bar.show();
  testing::RenderAlike(bar, "crumbs-folder.png");
  const auto pieces = BreadcrumbBar::layout(*model, 18);
  std::vector<bool> clickable;
  for (const auto& piece : pieces) {
    if (piece.kind == Kind::label) clickable.push_back(piece.clickable);
  }
  EXPECT_EQ(clickable, (std::vector<bool>{true, true, true, true, false}))
      << "above the root, r, a, a1 and the current a11";
  EXPECT_EQ(pieces.front().kind, Kind::label) << "no separator first";
  for (const auto& piece : pieces) {
    EXPECT_NE(piece.kind, Kind::drive) << "outside the drive view";
  }

  // Finds the middle of a crumb's label in a row laid out without a width. These points fit the
  // bar as well, because 500 is ample for such short names and a height of 18 leaves no vertical
  // offset.
  const auto label = [&](int crumb) {
    for (const auto& piece : BreadcrumbBar::layout(*model, 18)) {
      if (piece.kind == Kind::label && piece.crumb == crumb)
        return piece.rect.center().toPoint();
    }
    // Lies outside the row, so a label that was not found matches no crumb.
    return QPoint(-1, -1);
  };
  EXPECT_EQ(bar.crumbAt(label(0)), 0) << "the crumb above the root";
  EXPECT_EQ(bar.crumbAt(label(4)), std::nullopt) << "the current crumb";
  // Going to crumb 2 leaves home, r and a, which are the three items expected below.
  QTest::mouseClick(&bar, Qt::LeftButton, {}, label(2));
  EXPECT_EQ(model->focusID(), "a");
  EXPECT_EQ(model->crumbItems().size(), 3u);
  EXPECT_TRUE(model->crumbItems().back().current);
}

TEST(BreadcrumbBarTest, TheDriveCrumbCarriesItsSymbolAndSecondText) {
  ChartModel model(DriveTree());
  model->setDiskView(true);
  BreadcrumbBar bar(*model);
  bar.resize(500, 18);
  auto pieces = PiecesOf(*model);
  ASSERT_GE(pieces.size(), 3u);
  // The first crumb has no separator before it, so the symbol, the name and the second text are
  // pieces 0, 1 and 2.
  EXPECT_EQ(pieces[0].first, Kind::drive);
  EXPECT_EQ(pieces[1], std::make_pair(Kind::label, QString("Data")));
  EXPECT_EQ(pieces[2].first, Kind::secondary);
  EXPECT_TRUE(
      pieces[2].second.startsWith(QString::fromUtf8("\u00B7  nvme0n1p2")));
  // The symbol takes its crumb's colour: ink while the drive is current, the second ink once the
  // focus is below it.
  const QColor ink = Colour(kit::Tokens::dark.ink);
  EXPECT_EQ(BreadcrumbBar::layout(*model, 18)[0].colour, ink);
  testing::RenderAlike(bar, "crumbs-drive-current.png");

  model->setFocusID("d");
  bar.resize(500, 18);
  const auto below = BreadcrumbBar::layout(*model, 18);
  EXPECT_EQ(below[0].colour, Colour(kit::Tokens::dark.ink2))
      << "the drive once zoomed below it";
  EXPECT_EQ(below.back().text, "R&D notes") << "names are shown as they are";
  testing::RenderAlike(bar, "crumbs-drive-below.png");

  // The tree and focus stay as they were; leaving the drive view alone must turn the drive's crumb
  // into a plain label.
  model->setDiskView(false);
  for (const auto& [kind, text] : PiecesOf(*model)) {
    EXPECT_NE(kind, Kind::drive);
    EXPECT_NE(kind, Kind::secondary);
  }
}

TEST(ChangeLegendTest, OffersTheTimeStopsButNowOrTheEarlierTreeScans) {
  ChartModel model;
  // The last stop is now, which the picker leaves out, so two titles remain.
  model->setStops({{"168h", "7d", std::nullopt},
                   {"24h", "24h", std::nullopt},
                   model::Stop::now()});
  std::vector<std::string> titles;
  for (const auto& choice : ChangeLegend::choices(*model)) {
    titles.push_back(choice.title);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"7d", "24h"}));
  // The choice carries index 0 and no history flag, so it goes straight to the model's compare.
  ChangeLegend::choose(*model, ChangeLegend::choices(*model)[0]);
  EXPECT_EQ(model->compareIndex(), 0);

  testing::HistoryModel history;
  kit::HistoryBar bar = testing::WeekOfScans();
  // Stops 0 to 3 come before the shown one. Stop 1 is missing from the expected list because it is
  // not among the history's tree stops.
  bar.showing = 4;
  bar.compare = 2;
  history->storeHistory(bar);
  std::vector<int> offered;
  for (const auto& choice : ChangeLegend::choices(*history)) {
    offered.push_back(choice.index);
    EXPECT_TRUE(choice.history);
  }
  EXPECT_EQ(offered, (std::vector<int>{0, 2, 3}))
      << "tree stops before the shown one";
  // A result of 0 from rfind at position 0 means the title starts with this text; what follows the
  // bracket is left unchecked.
  EXPECT_EQ(ChangeLegend::choices(*history)[2].title.rfind("26 h ago (", 0), 0u)
      << ChangeLegend::choices(*history)[2].title;
  ChangeLegend legend(*history, ViewEnv{});
  // A default ViewEnv is expected to allow menus, unlike the one in the next test.
  QMenu* menu = legend.pickerMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 3);
  // Runs the whole path from the menu action through choose: the compared stop goes from 2 to 0
  // and the shown one must stay at 4.
  menu->actions()[0]->trigger();
  EXPECT_EQ(history->history()->compare, 0);
  EXPECT_EQ(history->history()->showing, 4);
}

TEST(ChangeLegendTest, ShowsWhileComparingWithTheApproximateRowWhenUnsure) {
  testing::QtWarningsFail strict;
  ChartModel single(std::nullopt);
  // Built although only the static shows is asked, so that construction without a compared stop is
  // covered too.
  ChangeLegend none(*single, ViewEnv{});
  EXPECT_FALSE(ChangeLegend::shows(*single)) << "one stop: nothing compared";

  kit::testing::Builder b("r");
  b.add("r", std::nullopt, {1e9, 2e9});
  // Marks one folder as unsure at index 0, which must be enough to bring the approximate row and
  // its help text.
  b.add("a", "r", {1e9, 2e9}).unsure.insert(0);
  for (bool unsure : {false, true}) {
    ChartModel model(unsure ? b.finished() : model::testing::TwoScans());
    ChangeLegend legend(*model, ViewEnv{.nativeMenus = false});
    EXPECT_TRUE(ChangeLegend::shows(*model));
    EXPECT_EQ(legend.pickerMenu(), nullptr) << "no menus off screen";
    EXPECT_EQ(legend.pickerText(), "Compared with 24h ago");
    EXPECT_EQ(legend.toolTip().contains(QString::fromUtf8("\u2248, a grey")),
              unsure);
    // No parent layout sizes the legend here, so it is given its own hint before it is rendered.
    legend.resize(legend.sizeHint());
    testing::RenderAlike(legend,
                         unsure ? "legend-approximate.png" : "legend.png");
    // Even an empty scan move must hide the legend, though a stop is still being compared.
    model->setScanMove(model::ScanMove{});
    EXPECT_FALSE(ChangeLegend::shows(*model)) << "a scan move plays";
  }
}

}  // namespace
}  // namespace brevane::ui
