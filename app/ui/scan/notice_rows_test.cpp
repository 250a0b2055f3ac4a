/*
 * Checks both notice rows against a fixture model: which entries they show, what their buttons do,
 * and when they hide or disable a button. Most steps change the model and then read the row at
 * once, since the model's signals rebuild it directly. A rebuild replaces the buttons, so they are
 * fetched again after a change. Some rows get a host widget because a row without a parent never
 * shows itself.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/history/history_text.h"
#include "app/model/testing/chart_fixture.h"
#include "app/records/small_records.h"
#include "app/tree/test_trees.h"
#include "app/ui/scan/never_scanned_row.h"
#include "app/ui/scan/unmeasured_row.h"
#include "app/ui/style/notice_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;
using testing::ScanOf;

// Converted once from a view with an explicit length, and shared by the tests of both rows.
const QString& Past() {
  static const QString text = QString::fromUtf8(
      kit::HistoryText::scanInPast.data(),
      static_cast<qsizetype>(kit::HistoryText::scanInPast.size()));
  return text;
}

// A focus with seven unmeasured children of all three reasons, a measured
// one among them, and a folder below that has none.
kit::VTree SevenUnmeasured() {
  kit::testing::Builder b("r");
  b.add("r", std::nullopt, {10e9});
  const struct {
    const char* id;
    std::optional<std::string> why;
  } kids[] = {{"Mail", "no access"},    {"cache", "excluded"},
              {"Photos", std::nullopt}, {"Music", "not scanned"},
              {"Safari", "no access"},  {"tmp", "excluded"},
              {"Movies", "not scanned"}};
  b.add("docs", "r", {3e9});
  b.add("docs-1", "docs", {1e9});
  for (const auto& kid : kids) {
    // Size zero alone does not make a child unmeasured; the flag does. Photos keeps an empty
    // reason, to cover a child with no reason given.
    kit::VNode& node = b.add(kid.id, "r", {0});
    node.unmeasured = true;
    node.facts.edit().why = kid.why;
  }
  return b.finished();
}

TEST(UnmeasuredRowTest, SixGroupsThenACountAndAnActionPerReason) {
  testing::QtWarningsFail strict;
  ChartModel chart(SevenUnmeasured());
  // The host is never shown, which is enough: isHidden() tells the row's own state, not whether it
  // is on screen. Declared before the row, it is destroyed after it and so never deletes a row
  // that lives on the stack.
  QWidget host;
  UnmeasuredRow row(*chart, kit::Tokens::dark, &host);
  EXPECT_FALSE(row.isHidden());
  // "no access" brings a Review button, "not scanned" a Scan now, "excluded" no button, and a
  // missing reason a Scan now without reason text. Movies, the seventh, is only counted; docs is
  // measured and left out.
  EXPECT_EQ(row.texts(),
            (QStringList{"Not measured", "Mail", "no access", "Review\u2026",
                         "cache", "excluded", "Photos", "Scan now", "Music",
                         "not scanned", "Scan now", "Safari", "no access",
                         "Review\u2026", "tmp", "excluded", "+1 more"}));
  const QImage image = testing::RenderBothAppearances([&] {
    return std::make_unique<UnmeasuredRow>(*chart, kit::Tokens::dark);
  });
  testing::SaveRender(image, "unmeasured-row-seven.png");

  const std::vector<NoticeButton*> buttons = row.buttons();
  // Four among the six groups: Review for Mail, Scan now for Photos and Music, Review for Safari.
  // The indexes below follow this order.
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_TRUE(buttons[0]->toolTip().contains(
      "Brevane can't read this folder. Review shows what it may read."));
  EXPECT_TRUE(buttons[1]->toolTip().isEmpty()) << "no past scan drawn";

  // A folder without unmeasured children, or a focus the tree lacks.
  chart->setFocusID("docs");
  EXPECT_TRUE(row.isHidden());
  EXPECT_TRUE(row.texts().isEmpty());
  chart->setFocusID("gone");
  EXPECT_TRUE(row.isHidden());
  // The focus goes back to the root first, so that the missing tree alone accounts for the hidden
  // row.
  chart->setFocusID("r");
  chart->setTree(std::nullopt);
  EXPECT_TRUE(row.isHidden());
}

TEST(UnmeasuredRowTest, ScanNowIsOffDuringAScanAndReviewStaysOn) {
  ChartModel chart(SevenUnmeasured());
  UnmeasuredRow row(*chart, kit::Tokens::dark);
  chart->setScan(ScanOf("/r", 1, 2));
  // Taken after the scan has started, because that change rebuilt the row.
  const std::vector<NoticeButton*> buttons = row.buttons();
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_TRUE(buttons[0]->isEnabled()) << "Review…";
  EXPECT_FALSE(buttons[1]->isEnabled());
  EXPECT_FALSE(buttons[2]->isEnabled());
  EXPECT_DOUBLE_EQ(buttons[1]->drawnOpacity(), 0.4);
  testing::SaveRender(testing::Render(row), "unmeasured-row-scanning.png");

  chart->setScan(std::nullopt);
  chart->pastDrawn = true;
  // The rebuild for the ended scan ran before pastDrawn was set, so the help text needs another
  // one.
  row.refresh();
  EXPECT_TRUE(row.buttons()[1]->toolTip().contains(Past()));
  EXPECT_FALSE(row.buttons()[0]->toolTip().contains(Past()));
}

TEST(UnmeasuredRowTest, ReviewOpensTheReviewWhenThereIsADocument) {
  ChartModel chart(SevenUnmeasured());
  UnmeasuredRow row(*chart, kit::Tokens::dark);
  row.buttons()[0]->click();
  EXPECT_FALSE(chart->review()) << "no privacy document: nothing to review";
  chart->setPrivacy(kit::PrivacyDoc{});
  // Asks the row for its button again instead of keeping the earlier pointer, which a rebuild
  // would have made stale.
  row.buttons()[0]->click();
  EXPECT_TRUE(chart->review());
}

std::vector<kit::NeverScanned> Eight() {
  std::vector<kit::NeverScanned> out;
  for (int i = 1; i <= 8; ++i) {
    // Path and label differ, so a test can tell which one is used: the third entry is scanned as
    // /home/u/f3 and shown as ~/f3.
    out.push_back({"/home/u/f" + std::to_string(i), "~/f" + std::to_string(i)});
  }
  return out;
}

TEST(NeverScannedRowTest, ShowsSixAtTheTopOfTheDiskViewAndNothingElse) {
  testing::QtWarningsFail strict;
  ChartModel chart;
  chart->setNeverScanned(Eight());
  QWidget host;
  NeverScannedRow row(*chart, kit::Tokens::dark, &host);
  // The list is already filled here, so only the view keeps the row hidden.
  EXPECT_TRUE(row.isHidden()) << "not the disk view";
  chart->setDiskView(true);
  EXPECT_FALSE(row.isHidden());
  EXPECT_EQ(row.texts(),
            (QStringList{"Not scanned yet", "~/f1", "Scan now", "~/f2",
                         "Scan now", "~/f3", "Scan now", "~/f4", "Scan now",
                         "~/f5", "Scan now", "~/f6", "Scan now"}));
  const QImage image = testing::RenderBothAppearances([&] {
    return std::make_unique<NeverScannedRow>(*chart, kit::Tokens::dark);
  });
  testing::SaveRender(image, "never-scanned-row-eight.png");
  EXPECT_TRUE(row.buttons()[0]->toolTip().contains("counted in Unaccounted"));

  chart->setFocusID("a");
  EXPECT_TRUE(row.isHidden()) << "zoomed below the top";
  // Back at the top the row would show again, which leaves the emptied list as the reason for
  // hiding.
  chart->setFocusID("r");
  chart->setNeverScanned({});
  EXPECT_TRUE(row.isHidden());
}

TEST(NeverScannedRowTest, ScanNowScansTheEntryAndIsOffDuringAScan) {
  ChartModel chart;
  chart->setDiskView(true);
  chart->setNeverScanned(Eight());
  NeverScannedRow row(*chart, kit::Tokens::dark);
  // Index 2 is the third folder, as each group has exactly one button.
  row.buttons()[2]->click();
  ASSERT_TRUE(chart->scan());
  EXPECT_EQ(chart->scan()->root, "/home/u/f3");
  EXPECT_EQ(chart->scan()->mode, "incremental") << "not the current root";
  EXPECT_FALSE(chart->scan()->eta.estimatedTotal);
  // The click has already rebuilt the row, so these are new buttons, created disabled.
  for (NoticeButton* button : row.buttons()) {
    EXPECT_FALSE(button->isEnabled());
    EXPECT_DOUBLE_EQ(button->drawnOpacity(), 1) << "no dimming in this row";
  }
  chart->setScan(std::nullopt);
  chart->pastDrawn = true;
  row.refresh();
  EXPECT_TRUE(row.buttons()[0]->toolTip().contains(Past()));
  // The description is set only while a past scan is drawn; otherwise the help is in the tooltip
  // alone.
  EXPECT_EQ(row.buttons()[0]->accessibleDescription(), Past());
}

}  // namespace
}  // namespace brevane::ui
