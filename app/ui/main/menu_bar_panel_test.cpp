// The tray's panel on the app model: the usage bar at 0, 95, 96 and 100 %
// used, the scan group while a scan runs and while the permissions
// decision runs, and the permissions line; a few pixels and texts of each
// picture (renders in BREVANE_RENDER_DIR).
#include "app/ui/main/menu_bar_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "app/model/testing/chart_fixture.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/style/app_palette.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/view_render.h"

namespace brevane::ui {
namespace {

// Each case sets up a fresh model, builds the panel from it once, then reads the rendered image
// and the panel's texts and buttons. A failed EXPECT lets the other cases go on, while the ASSERT
// on the bar ends the whole test.
TEST(MenuBarPanelTest, UsageBarScanGroupAndLine) {
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  const struct {
    const char* name;
    std::uint64_t avail;  // of 1000 GB
    bool scanning, deciding, needs;
    // At 95 % used the point at 95.5 % still shows the track; at 96 % it lies in the used part
    // and, being beyond the mark, has the signal colour.
    QColor atThird, atEnd;  // the bar at 30 % and at 95.5 %
    const char* percent;
    bool scanEnabled;
  } cases[] = {
      {"empty", 1000'000'000'000, false, false, false, Colour(t.rule),
       Colour(t.rule), "0 % used", true},
      {"at-mark", 50'000'000'000, false, false, false, Colour(t.ink2),
       Colour(t.rule), "95 % used", true},
      {"past-mark", 40'000'000'000, false, false, true, Colour(t.ink2),
       Colour(t.signal), "96 % used", true},
      {"full", 0, false, false, false, Colour(t.ink2), Colour(t.signal),
       "100 % used", true},
      {"scanning", 500'000'000'000, true, false, false, Colour(t.ink2),
       Colour(t.rule), "50 % used", false},
      {"deciding", 500'000'000'000, false, true, true, Colour(t.ink2),
       Colour(t.rule), "50 % used", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the panel and so destroyed after it, as the panel keeps a reference to the
    // model.
    model::testing::ChartModel chart;
    model::AppModel& model = *chart;
    model.setCapacity(1000'000'000'000);
    model.setAvail(c.avail);
    if (c.scanning) model.setScan(model::ScanState{});
    model.setDeciding(c.deciding);
    if (c.needs) {
      kit::PrivacyDoc doc;
      // One folder of 3 GB that needs permission, matched by the count of 1 below, makes the
      // permissions line appear.
      doc.folders = {{"/h/Desktop", "~/Desktop", "protected",
                      "needs_permission", 3'000'000'000, std::nullopt}};
      doc.needsPermission = 1;
      doc.fullDiskAccess = false;
      model.setPrivacy(doc);
    }
    MenuBarPanel panel(model, true, {}, t);
    const QImage image =
        testing::RenderAlike(panel, std::string("panel-") + c.name + ".png");
    EXPECT_EQ(image.width(), MenuBarPanel::kWidth);
    auto* bar = panel.findChild<UsageBar*>();
    ASSERT_NE(bar, nullptr);
    // The bar widget is 8 px high by its size hint, so y = 4 falls in the thin bar across its
    // middle.
    const QPoint at = bar->mapTo(&panel, QPoint(0, 4));
    EXPECT_EQ(image.pixelColor(at + QPoint(bar->width() * 3 / 10, 0)),
              c.atThird);
    EXPECT_EQ(image.pixelColor(at + QPoint(bar->width() * 955 / 1000, 0)),
              c.atEnd);
    const QStringList texts = panel.texts();
    EXPECT_TRUE(texts.join("|").contains(c.percent)) << c.percent;
    EXPECT_EQ(texts.join("|").contains("Needs permission"), c.needs);
    for (PanelButton* b : panel.buttons()) {
      // The scan button is found by either title. While the permissions decision runs it keeps
      // "Scan now" but is disabled; only a running scan changes the title.
      if (b->title() == "Scan now" || b->title() == "Scanning\u2026") {
        EXPECT_EQ(b->isEnabled(), c.scanEnabled);
        EXPECT_EQ(b->title() == "Scanning\u2026", c.scanning);
      }
    }
  }
}

}  // namespace
}  // namespace brevane::ui
