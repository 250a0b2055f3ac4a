/*
 * Tests when the chip appears and what its button does, on models built around prepared history
 * bars. The first test runs bars with and without a usable stop through both the static shows()
 * and a real chip, and the two must agree. The second clicks the button of an interactive and of a
 * non-interactive chip and compares the history afterwards.
 */
#include "app/ui/chart/viewing_chip.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app/entry/test_support.h"
#include "app/model/testing/history_fixture.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/qt_warnings_fail.h"

namespace brevane::ui {
namespace {

using testing::HistoryModel;
using testing::WeekOfScans;

kit::HistoryBar ShowingStop(int showing, int compare) {
  kit::HistoryBar bar = WeekOfScans();
  bar.showing = showing;
  bar.compare = compare;
  return bar;
}

TEST(ViewingChipTest, ShowsOnlyWhileAPastScanIsShown) {
  kit::HistoryBar nowless = ShowingStop(2, 0);
  // With both flags cleared no stop counts as now, yet stop 2 is a valid one to show, so the chip
  // must still appear.
  for (kit::HistoryStop& stop : nowless.stops) stop.tree = stop.now = false;
  struct Case {
    const char* name;
    std::optional<kit::HistoryBar> bar;
    bool shows;
  };
  const Case cases[] = {
      {"no history", std::nullopt, false},
      {"at now", WeekOfScans(), false},
      {"scrubbed back", ShowingStop(4, 3), true},
      {"no now stop at all", nowless, true},
      {"no stops", kit::HistoryBar{}, false},
      {"showing past the end", ShowingStop(99, 0), false},
  };
  for (const Case& c : cases) {
    HistoryModel model(c.bar);
    ViewingChip chip(*model, true);
    EXPECT_EQ(ViewingChip::shows(*model), c.shows) << c.name;
    // The test never calls show() here: the chip has shown or hidden itself in its constructor.
    EXPECT_EQ(chip.isVisibleTo(nullptr), c.shows) << c.name;
  }
}

TEST(ViewingChipTest, BackToNowReturnsUnlessNotInteractive) {
  testing::QtWarningsFail strict;
  for (bool interactive : {true, false}) {
    HistoryModel model(ShowingStop(4, 2));
    // Differs from the bar's own compare of 2, so the 3 expected after the click shows that the
    // remembered stop was restored.
    model->compareBeforeScrub = 3;
    ViewingChip chip(*model, interactive);
    chip.show();
    const QString text = chip.text();
    EXPECT_TRUE(text.startsWith("Viewing ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(" \u00B7 3 h ago")))
        << text.toStdString();
    if (interactive) {
      const QImage image = chip.grab().toImage();
      testing::SaveRender(image, "viewing-chip.png");
    }
    QTest::mouseClick(chip.button(), Qt::LeftButton);
    if (interactive) {
      EXPECT_EQ(model->history()->showing, 5);
      EXPECT_EQ(model->history()->compare, 3) << "the remembered stop";
      EXPECT_FALSE(chip.isVisible()) << "the chip goes at now";
    } else {
      EXPECT_EQ(model->history()->showing, 4);
      EXPECT_TRUE(chip.isVisible());
    }
  }
}

}  // namespace
}  // namespace brevane::ui
