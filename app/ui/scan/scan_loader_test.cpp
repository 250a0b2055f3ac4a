/*
 * Checks the card of a running scan, first through its text helpers on plain values, then through
 * whole widgets built from a model and a scan state. The text tests compare shortened paths,
 * status lines and an elided path with fixed strings. The render test samples pixels beside the
 * top of the ring, and the last test follows the spinner's driver through showing, reduced motion,
 * a newly published state and hiding. The steps of that last test must keep their order, since
 * each starts from the driver state the one before left.
 */
#include "app/ui/scan/scan_loader.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFontMetricsF>
#include <QTest>

#include "app/client/response.h"
#include "app/model/testing/chart_fixture.h"
#include "app/ui/style/fonts.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/scan_views_fixture.h"
#include "app/ui/style/spin_driver.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;
using testing::ScanOf;

TEST(ScanLoaderTest, TildeShortensOnlyTheHomeFolderAndWhatIsInIt) {
  struct Case {
    std::string path, home, want;
  };
  // The match ends at a path separator: "/home/anna" and "/home/ann-old/x" begin with the same
  // letters as the home folder but stay whole. An empty home shortens nothing.
  const Case cases[] = {
      {"/home/ann", "/home/ann", "~"},
      {"/home/ann/src/x", "/home/ann", "~/src/x"},
      {"/home/anna", "/home/ann", "/home/anna"},
      {"/home/ann-old/x", "/home/ann", "/home/ann-old/x"},
      {"/srv/data", "/home/ann", "/srv/data"},
      {"/home", "/home/ann", "/home"},
      {"/x", "", "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScanLoader::tilde(c.path, c.home), c.want) << c.path;
  }
  // The one-argument form takes $HOME.
  EXPECT_EQ(ScanLoader::tilde(QDir::homePath().toStdString() + "/a"), "~/a");
}

TEST(ScanLoaderTest, LinesFollowModePhaseAndPath) {
  struct Case {
    model::ScanState scan;
    ScanLoader::Lines want;
  };
  const std::string home = QDir::homePath().toStdString();
  // An unknown mode such as "something" reads as a full scan, just like a missing one. The phase
  // "writing index" replaces the estimate with "saving the index", and a known total adds "of
  // ~1,000" to the count.
  const Case cases[] = {
      {ScanOf("/r", 12, std::nullopt, "incremental"),
       {"Incremental scan", "estimating\u2026", "12 folders", std::nullopt}},
      {ScanOf("/r", 500, 1000, std::nullopt),
       {"Full scan", "estimating\u2026", "500 of ~1,000 folders",
        std::nullopt}},
      {ScanOf("/r", 500, 1000, "something", "writing index", home + "/x/y"),
       {"Full scan", "saving the index", "500 of ~1,000 folders", "~/x/y"}},
  };
  for (const Case& c : cases) {
    const ScanLoader::Lines got = ScanLoader::lines(c.scan);
    EXPECT_EQ(got.mode, c.want.mode);
    EXPECT_EQ(got.status, c.want.status);
    EXPECT_EQ(got.count, c.want.count);
    EXPECT_EQ(got.path, c.want.path);
  }
  model::ScanState throttled = ScanOf(home + "/src", 1, std::nullopt);
  throttled.throttle = kit::Throttle::p50;
  EXPECT_EQ(ScanLoader::title(throttled), "Scanning ~/src \u00B7 up to 50 %");
}

TEST(ScanLoaderTest, ALongPathIsElidedInTheMiddleWithin170Pixels) {
  // 6 + 200 + 4 = 210 characters, far too wide for 170 px, so the middle has to give way while
  // both ends stay readable.
  const std::string path = "/data/" + std::string(200, 'a') + "/end";
  const QString line = ScanLoader::pathLine(path);
  EXPECT_LE(QFontMetricsF(Fonts::mono(10)).horizontalAdvance(line), 170);
  EXPECT_TRUE(line.startsWith("/data/")) << line.toStdString();
  EXPECT_TRUE(line.endsWith("/end")) << line.toStdString();
  EXPECT_TRUE(line.contains(QChar(0x2026)));
  // Markup in a name is text.
  EXPECT_EQ(ScanLoader::pathLine("/<b>x</b>"), "/<b>x</b>");
}

// A folder name that is not UTF-8 comes as bytes in Base64: no path line
// rather than a wrong one, and a later plain path shows again.
TEST(ScanLoaderTest, APathSentAsBytesGivesNoPathLine) {
  ChartModel chart(std::nullopt);
  // The path is spliced in as raw JSON, so a caller can pass a quoted string or a whole object.
  const auto event = [](const std::string& path) {
    auto decoded = kit::DecodeResponse(
        R"({"event":"progress","root":"/r","dirs":3,"dirs_done":3,)"
        R"("current_path":)" +
        path + R"(,"phase":"scanning","mode":"full"})");
    // A failed expectation does not leave the lambda, so the return below needs a fallback for a
    // response that did not decode.
    EXPECT_TRUE(decoded) << path;
    return decoded.value_or(kit::Response::empty());
  };
  chart->progress(event(R"({"b64":"/w=="})"));
  // Must be an ASSERT, as the next line dereferences the optional.
  ASSERT_TRUE(chart->scan());
  EXPECT_EQ(ScanLoader::lines(*chart->scan()).path, std::nullopt);
  chart->progress(event(R"("/r/<i>x</i>")"));
  EXPECT_EQ(ScanLoader::lines(*chart->scan()).path, "/r/<i>x</i>");
}

// The card in each state a scan passes, rendered; the ring shows its
// progress and no spinner off screen.
TEST(ScanLoaderTest, RendersEachStateAlikeUnderEitherAppPalette) {
  testing::QtWarningsFail strict;
  ChartModel chart(std::nullopt);
  const std::string home = QDir::homePath().toStdString();
  struct Case {
    const char* name;
    model::ScanState scan;
  };
  // Progress without a total, at 2050 / 4100 = 0.5, past its total, and exactly at it while the
  // index is written.
  const Case cases[] = {
      {"no-total", ScanOf(home, 812, std::nullopt)},
      {"half", ScanOf(home, 2050, 4100, "incremental", "scanning",
                      home + "/src/linux/drivers/gpu/drm/amd/display")},
      {"beyond", ScanOf("/srv/data", 5000, 4100)},
      {"saving",
       ScanOf(home, 4100, 4100, "full", "writing index", home + "/src")},
  };
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage image = testing::RenderBothAppearances(
        [&] { return std::make_unique<ScanLoader>(*chart, c.scan, false, t); });
    testing::SaveRender(image, std::string("scan-loader-") + c.name + ".png");
    // The ring block sits 28 px in, 260 px wide; its centre is (158, 158).
    const int cx = 28 + 130, top = 28 + 130 - 122;
    // 122 is half of the 260 px block less the 8 px margin paintLoader keeps, so y = 36 is the
    // middle of the 6 px stroke. Three pixels to either side the circle has dropped by less than
    // 0.1 px, so both samples avoid the antialiased edges.
    const QRgb ink2 = Colour(t.ink2).rgb(), rule = Colour(t.rule).rgb();
    const QRgb atTop = image.pixel(cx + 3, top);
    if (c.scan.eta.estimatedTotal) {
      EXPECT_EQ(atTop, ink2) << "progress starts at 12 o'clock";
    } else {
      EXPECT_EQ(atTop, rule) << "no total: no progress arc";
    }
    // Just left of 12 o'clock: covered only by a full circle.
    const bool full = c.scan.done >= c.scan.eta.estimatedTotal.value_or(1e18);
    // A missing total counts as 1e18, so 812 folders do not make a full circle. The sample also
    // relies on the flat pen caps: a square cap would reach 3 px back over the start of the arc.
    EXPECT_EQ(image.pixel(cx - 3, top), full ? ink2 : rule);
    EXPECT_EQ(testing::CountColour(image, image.rect(), Colour(t.signal).rgb()),
              0)
        << "no spinner off screen";
  }
}

TEST(ScanLoaderTest, SpinsOnlyShownAnimatedAndWithoutReducedMotion) {
  ChartModel chart(std::nullopt);
  bool reduced = false;
  // Captured by reference, so setting the flag changes the answer without any signal to the
  // driver.
  chart->reduceMotion = [&] { return reduced; };
  ScanLoader off(*chart, ScanOf("/r", 1, 10), false, kit::Tokens::dark);
  ScanLoader on(*chart, ScanOf("/r", 1, 10), true, kit::Tokens::dark);
  EXPECT_FALSE(on.driver().running()) << "not on screen yet";
  off.show();
  on.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&on));
  // Gives the event loop time to run, so that a driver wrongly started in the unanimated card
  // would show up too.
  QTest::qWait(20);
  EXPECT_FALSE(off.driver().running());
  EXPECT_FALSE(off.driver().spins());
  EXPECT_TRUE(on.driver().running());
  EXPECT_TRUE(on.driver().spins());
  // Asked every frame: the driver stops at the next one.
  reduced = true;
  EXPECT_FALSE(on.driver().spins());
  // The minute is just an upper bound; the wait ends as soon as the driver has stopped.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !on.driver().running(); }, 60'000));
  // The next published change finds motion allowed again.
  reduced = false;
  chart->setScan(ScanOf("/r", 2, 10));
  // Checked without running the event loop: publishing a scan restarts the driver within the
  // setScan call.
  EXPECT_TRUE(on.driver().running());
  EXPECT_EQ(on.scan().done, 2) << "the card takes each published state";
  on.hide();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !on.driver().running(); }, 60'000));
}

}  // namespace
}  // namespace brevane::ui
