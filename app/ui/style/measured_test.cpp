#include "app/ui/style/measured.h"

#include <gtest/gtest.h>

namespace brevane::ui {
namespace {

TEST(MeasuredTest, ReportsShownTaggedWidgetsInWindowCoordinatesNewestFirst) {
  QWidget window;
  window.resize(400, 300);
  auto* row = new QWidget(&window);
  row->setGeometry(20, 30, 300, 40);
  auto* first = new QWidget(row);
  first->setGeometry(5, 6, 50, 10);
  auto* second = new QWidget(&window);
  second->setGeometry(100, 200, 30, 20);
  auto* hidden = new QWidget(row);
  hidden->setGeometry(1, 1, 2, 2);
  hidden->hide();
  auto* untagged = new QWidget(row);
  untagged->setGeometry(0, 0, 9, 9);

  // Two widgets carry "part" at the end: the one tagged last wins,
  // wherever it stands in the tree.
  measured(*second, "part");
  measured(*first, "first");
  measured(*row, "row");
  measured(*hidden, "hidden");
  measured(*second, "part");
  measured(*first, "part");
  const MeasuredFrames frames = measureFrames(window);
  const MeasuredFrames expected = {{"row", QRect(20, 30, 300, 40)},
                                   {"part", QRect(25, 36, 50, 10)}};
  EXPECT_EQ(frames, expected) << "hidden is not shown";
  EXPECT_EQ(measuredName(*second), "part");
  EXPECT_EQ(measuredName(*untagged), "");

  // Measured from the row: still the window's coordinates, and only
  // what lies within the row.
  measured(*first, "first");
  const MeasuredFrames inRow = measureFrames(*row);
  EXPECT_EQ(inRow.at("first"), QRect(25, 36, 50, 10));
  EXPECT_EQ(inRow.at("row"), QRect(20, 30, 300, 40));
  EXPECT_FALSE(inRow.contains("part")) << "second lies outside the row";
}

}  // namespace
}  // namespace brevane::ui
