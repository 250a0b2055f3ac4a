/*
 * Checks the growth strip from its text helpers up to its rendered pixels. The first tests call
 * the static functions with hand-made culprits, so they need neither a model nor a widget. The
 * later ones put a report into a fixture model, build a strip on it and compare its labels,
 * measured frames and drawn image with what the row width allows. Order matters in these: the
 * report goes into the model through SetReport(), and a strip already built picks it up by itself.
 */
#include "app/ui/top/culprits_strip.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "app/model/testing/chart_fixture.h"
#include "app/ui/style/measured.h"
#include "app/ui/style/qt_warnings_fail.h"
#include "app/ui/style/theme.h"
#include "app/ui/style/view_render.h"
#include "app/ui/top/culprit_chip.h"
#include "app/ui/top/culprits_fixture.h"

namespace brevane::ui {
namespace {

using model::testing::ChartModel;

kit::Culprit Culprit(std::string kind, std::string label,
                     std::optional<std::string> path, std::int64_t delta) {
  return testing::MakeCulprit(std::move(kind), std::move(label),
                              std::move(path), delta);
}

using testing::FiveCulprits;

void SetReport(model::AppModel& model, kit::GrowthReport report) {
  testing::SetCulprits(model, std::move(report));
}

TEST(CulpritsStripTest, ChipTextsNameEachKindOfCulprit) {
  using Texts = std::pair<std::string, std::optional<std::string>>;
  // This culprit has the spread flag but no count of growing children, which is why its note reads
  // "spread over 0".
  kit::Culprit spread = Culprit("dir", "x", "/data/builds", 5);
  spread.spread = true;
  const struct {
    kit::Culprit culprit;
    Texts texts;
  } cases[] = {
      {Culprit("unaccounted", "outside the compared roots", {}, 1),
       {"outside compared roots", std::nullopt}},
      {Culprit("unaccounted", "outside indexed dirs, with local snapshots", {},
               1),
       {"outside indexed dirs", "snapshots added"}},
      {Culprit("snapshots", "whatever", {}, 1), {"local snapshots", {}}},
      {Culprit("swap", "whatever", {}, 1), {"swap", {}}},
      {spread, {"~/builds", "spread over 0"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CulpritsStrip::chipText(c.culprit, "/data"), c.texts)
        << c.culprit.label;
  }
}

// Home is passed in, so the result does not hang on the environment of the test run. In the second
// case the root contains home, yet home wins: "~/src/x" and not "~/ann/src/x". In the last one the
// same path is named from home under one root and from the root under the other, so the two names
// must differ.
TEST(CulpritsStripTest, PlacesAreNamedFromTheRootOnlyOutsideHome) {
  const std::string home = "/home/ann";
  // The root takes home's place in the shortened name.
  EXPECT_EQ(CulpritsStrip::placeName("/data/a/b", "/data", home), "~/a/b");
  EXPECT_EQ(CulpritsStrip::placeName("/home/ann/src/x", "/home", home),
            "~/src/x");
  EXPECT_NE(CulpritsStrip::placeName("/elsewhere/x", "/data", home),
            CulpritsStrip::placeName("/elsewhere/x", "/elsewhere", home));
}

TEST(CulpritsStripTest, HelpTextsSayHowSureAndHowSpread) {
  kit::Culprit appeared = Culprit("dir", "x", "/data/new", 2'000'000'000);
  appeared.approx = true;
  appeared.spread = true;
  appeared.growingChildren = 3;
  kit::Culprit unsure = Culprit("swap", "swap file", std::nullopt, -5'000'000);
  unsure.unsure = true;
  kit::Culprit pathless = Culprit("dir", "some folder", std::nullopt, 0);
  EXPECT_EQ(CulpritsStrip::helpText(appeared),
            "/data/new \u2265 +2 GB, spread over 3 folders (appeared: moved "
            "in, or below 16 MB before)");
  EXPECT_EQ(CulpritsStrip::helpText(unsure),
            "swap file \u2248 \u22125 MB (approximate until the next full "
            "scan: a new clone may count twice)");
  EXPECT_EQ(CulpritsStrip::helpText(pathless), "some folder 0 B");
}

TEST(CulpritsStripTest, ChoosesTheMostChipsThatFit) {
  // Here 700 fits exactly and 699 is one pixel short, which drops a chip. A result of 0 has two
  // causes: at 200 the row without chips fits, at 10 no row does.
  const std::vector<int> widths = {120, 300, 450, 700};
  const struct {
    int available;
    std::size_t shown;
  } cases[] = {{1000, 3}, {700, 3}, {699, 2}, {300, 1}, {200, 0}, {10, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(CulpritsStrip::choose(widths, c.available), c.shown)
        << c.available;
  }
}

// The growth strip's row, without any window around it.
QImage RenderStrip(CulpritsStrip& strip, int width, const std::string& name) {
  strip.resize(width, CulpritsStrip::kHeight);
  return testing::RenderAlike(strip, name);
}

TEST(CulpritsStripTest, ShowsWhatFitsAndMeasuresWhatItDraws) {
  testing::QtWarningsFail strict;
  ChartModel model;
  SetReport(*model, FiveCulprits());
  CulpritsStrip strip(*model, false);
  const std::vector<int>& widths = strip.rowWidths();
  // Five culprits give six rows, from no chips to all five.
  ASSERT_EQ(widths.size(), 6u);
  // The widths are taken from the strip's own table, so they hold for any font: room for every
  // chip, halfway between the rows with two and three chips, and 40 px less than the row without
  // chips needs. In the last case the parts keep their sizes and run past the right edge.
  const struct {
    int width;
    const char* name;
  } cases[] = {{std::max(1236, widths[5]), "strip-all.png"},
               {(widths[2] + widths[3]) / 2, "strip-some.png"},
               {widths[0] - 40, "strip-none.png"}};
  const QColor background = Colour(kit::Tokens::dark.bg);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Rendering comes before shown() is read: Qt holds back the resize event of a hidden widget,
    // so place() may not have run for the new width until then.
    const QImage image = RenderStrip(strip, c.width, c.name);
    const std::size_t shown = strip.shown();
    EXPECT_EQ(shown, CulpritsStrip::choose(widths, c.width));
    const MeasuredFrames frames = measureFrames(strip);
    std::vector<std::string> names;
    for (const auto& [name, frame] : frames) names.push_back(name);
    std::vector<std::string> expected = {"label", "total"};
    for (std::size_t i = 0; i < shown; ++i)
      expected.push_back("chip." + std::to_string(i));
    if (shown < 5) expected.push_back("more");
    // Sorted to match the order the frames come in: chips first, then label, more and total.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // Parts follow each other 8 px apart, each where it is drawn: the
    // capsule of a chip is not the background at its left end, and
    // nothing is drawn after the last part.
    int right = 0;
    // Here right is the first free pixel after the last part checked, and 0 stands for no part
    // yet. Parts must therefore be checked from left to right.
    auto check = [&](const std::string& name) {
      const QRect frame = frames.at(name);
      EXPECT_EQ(frame.left(), right == 0 ? 0 : right + CulpritsStrip::kSpacing)
          << name;
      // Integer halving gives row 10 for odd and even heights alike: a part 14 high spans 4 to 17,
      // one 15 high spans 3 to 17, and both centres round down to 10.
      EXPECT_EQ(frame.center().y(), CulpritsStrip::kHeight / 2 - 1) << name;
      // The capsule's left end is drawn where the frame begins.
      const QRect end(frame.left(), frame.center().y(), 1, 1);
      // Label and total are bare text, whose first pixel may well be background. A part starting
      // beyond the image's edge has no pixel to look at.
      if (name != "label" && name != "total" && frame.left() + 2 < c.width) {
        EXPECT_EQ(testing::CountColour(image, end, background.rgb()), 0)
            << name;
      }
      // QRect::right() is the last pixel inside the frame, hence the one added.
      right = frame.right() + 1;
    };
    check("label");
    check("total");
    for (std::size_t i = 0; i < shown; ++i) check("chip." + std::to_string(i));
    if (shown < 5) {
      check("more");
      EXPECT_EQ(strip.more().text(), MoreChip::text(5 - shown));
    }
    // Skipped when the parts fill or overrun the row, as no empty area is left then.
    if (right < c.width) {
      EXPECT_EQ(testing::CountColour(
                    image, QRect(right, 0, c.width - right, image.height()),
                    background.rgb()),
                (c.width - right) * image.height())
          << "nothing after the last part";
    }
  }
  // The long name is cut in the middle within 230 px.
  const CulpritChipLook& footage = strip.chips()[0]->look();
  EXPECT_EQ(footage.nameWidth, CulpritChipLook::kMaxNameWidth);
  EXPECT_TRUE(footage.shownName.contains(QChar(0x2026)));
  EXPECT_FALSE(footage.shownName.endsWith(QChar(0x2026)));
  EXPECT_TRUE(footage.shownName.endsWith("sea"));
  // The approximate culprit: its growth and note say so.
  const CulpritChipLook& vm = strip.chips()[3]->look();
  EXPECT_TRUE(vm.unsure);
  EXPECT_EQ(vm.growth, QString::fromUtf8("\u2248 +900 MB"));
  EXPECT_EQ(strip.label().text(), "Growth 24 h");
  ASSERT_NE(strip.total(), nullptr);
  EXPECT_EQ(strip.total()->text(), QString::fromUtf8("\u2248 +18.3 GB"));
}

TEST(CulpritsStripTest, WithoutCulpritsTheRowSaysWhy) {
  testing::QtWarningsFail strict;
  ChartModel model;
  // Built before there is a report, so the expectations after SetReport() also show that the
  // model's signals reach rebuild().
  CulpritsStrip strip(*model, true);
  EXPECT_EQ(strip.total(), nullptr) << "no report: the label alone";
  EXPECT_EQ(strip.label().text(), "Growth 24 h");
  EXPECT_EQ(strip.label().toolTip().contains("Growth since 24h ago"), true)
      << strip.label().toolTip().toStdString();

  // A report with no culprits and no history behind it: the total appears, dim because it is below
  // 1, and the note explains the missing chips.
  kit::GrowthReport quiet;
  quiet.base = "24h";
  SetReport(*model, quiet);
  ASSERT_NE(strip.total(), nullptr);
  EXPECT_EQ(strip.total()->text(), "0 B");
  EXPECT_EQ(strip.total()->palette().color(QPalette::WindowText), Theme::dim());
  ASSERT_NE(strip.note(), nullptr);
  EXPECT_EQ(strip.note()->text(), "no history yet (needs two saved scans)");
  EXPECT_TRUE(strip.chips().empty());
  RenderStrip(strip, 1236, "strip-no-history.png");
}

TEST(CulpritsStripTest, OnlyFolderChipsWithAPathAreButtonsAndOnlyOnScreen) {
  ChartModel model;
  SetReport(*model, FiveCulprits());
  for (const bool interactive : {true, false}) {
    CulpritsStrip strip(*model, interactive);
    std::vector<bool> zooms;
    for (const CulpritChip* chip : strip.chips())
      zooms.push_back(chip->zooms());
    // The flags follow the order of the culprits: the third and fifth are not folders with a path,
    // so they stay plain even in an interactive strip.
    EXPECT_EQ(zooms, interactive
                         ? (std::vector<bool>{true, true, false, true, false})
                         : std::vector<bool>(5, false));
  }
}

}  // namespace
}  // namespace brevane::ui
