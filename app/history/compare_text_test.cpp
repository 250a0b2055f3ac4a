/*
 * Pins down when a size change earns a band on the chart, and how the comparison with a history
 * stop is worded and marked. The first tests build nodes from one size per stop, the present last,
 * and read back the part of the band that changed. The later ones call the CompareText functions
 * directly with literal labels, outlines, window names and dates. Each call gets all it needs as
 * arguments, zone included, so the expected texts do not depend on the machine's clock.
 */
#include "app/history/compare_text.h"

#include <gtest/gtest.h>

#include "app/chart/change_part.h"
#include "app/format/format.h"
#include "app/tree/test_trees.h"

namespace brevane::kit {
namespace {

using testing::sized;

using Instrument::Part;

TEST(ChangePart, BandsAgainstAStop) {
  // Growth of exactly 100 MB is enough: the band starts at 900e6 / 1e9 = 0.9 of the present size.
  // One byte less, in the next check, gives none.
  EXPECT_EQ(Instrument::changePart(sized({900e6, 1e9}), 0, 1, 1),
            (Part{true, 0.9, 1, false}));
  EXPECT_EQ(Instrument::changePart(sized({1e9, 1e9 + 99'999'999}), 0, 1, 1),
            std::nullopt);
  // With nothing left at present there is no band to draw on, however much went away.
  EXPECT_EQ(Instrument::changePart(sized({2e9, 0}), 0, 1, 1), std::nullopt);
  // A shrunken node is marked over its whole band, 0 to 1, since the lost bytes have no place of
  // their own in it.
  EXPECT_EQ(Instrument::changePart(sized({2e9, 1e9}), 0, 1, 1),
            (Part{false, 0, 1, false}));
  // The unit turns units into bytes; the stop's unsure mark carries over.
  VNode unsure = sized({1000, 2000});
  // The list holds stop indexes, so only a comparison with stop 0 is unsure.
  unsure.unsure = {0};
  EXPECT_EQ(Instrument::changePart(unsure, 0, 1, 1e6),
            (Part{true, 0.5, 1, true}));
  // Stops 2 and -1 lie outside the two sizes and give none.
  EXPECT_EQ(Instrument::changePart(unsure, 2, 1, 1e6), std::nullopt);
  EXPECT_EQ(Instrument::changePart(unsure, -1, 1, 1e6), std::nullopt);
  // The plain change has no 100 MB floor: (2000 - 1000) * 0.5 = 500.
  EXPECT_EQ(Instrument::change(unsure, 0, 0.5), 500);
  VNode rest = sized({0, 5e9});
  // A node flagged as rest never shows a change, even with 5 GB of growth between its stops.
  rest.rest = true;
  EXPECT_EQ(Instrument::changePart(rest, 0, 1, 1), std::nullopt);
  EXPECT_EQ(Instrument::changePart(rest, 1, 1), std::nullopt);
  EXPECT_EQ(Instrument::change(rest, 0, 1), 0);
}

TEST(ChangePart, SinceThePreviousStopAndShared) {
  // At 1.5 the growth so far is half of 2e9 - 1e9, never unsure.
  VNode n = sized({0, 1e9, 2e9});
  n.unsure = {1};
  // The size at 1.5 is 1.5e9, of which 0.5e9 came since stop 1, so the part starts at 1 - 0.5 /
  // 1.5, about 0.67.
  EXPECT_EQ(Instrument::changePart(n, 1.5, 1),
            (Part{true, 1 - 0.5e9 / 1.5e9, 1, false}));
  EXPECT_EQ(Instrument::changePart(n, 0, 1), std::nullopt);
  // More shared bytes than the node's 2e9 are held to the full band; 0.5e9 of 2e9 then gives 0.25.
  n.xs = 3e9;
  EXPECT_EQ(Instrument::sharedPart(n, 2), (Part{false, 0, 1, false}));
  n.xs = 0.5e9;
  EXPECT_EQ(Instrument::sharedPart(n, 2), (Part{false, 0, 0.25, false}));
  // The size at stop 0 is zero, so there is nothing to take a share of.
  EXPECT_EQ(Instrument::sharedPart(n, 0), std::nullopt);
}

TEST(CompareTextTest, Stops) {
  using L = std::vector<std::optional<std::string>>;
  EXPECT_EQ(CompareText::defaultIndex(L{"6h", "24h", "7d", "now"}), 1);
  // Without a "24h" label the choice falls to the stop just before the last. A missing label still
  // counts as a stop, as the next check shows.
  EXPECT_EQ(CompareText::defaultIndex(L{"6h", "7d", "now"}), 1);
  EXPECT_EQ(CompareText::defaultIndex(L{std::nullopt, "now"}), 0);
  EXPECT_EQ(CompareText::defaultIndex(L{"now"}), std::nullopt);
  struct Drag {
    double x, width;
    int stops;
    std::optional<int> index;
  };
  // In even steps of 400 / 4 = 100, x = 150 lies 1.5 steps along and gives stop 2. The far end
  // would be stop 4, which is now, so it is held to 3; -50 is held to 0. A single stop or a bar
  // without width gives none.
  for (const Drag& d : std::vector<Drag>{{0, 400, 5, 0},
                                         {150, 400, 5, 2},
                                         {400, 400, 5, 3},
                                         {-50, 400, 5, 0},
                                         {10, 400, 1, std::nullopt},
                                         {10, 0, 5, std::nullopt}}) {
    EXPECT_EQ(CompareText::dragIndex(d.x, d.width, d.stops), d.index) << d.x;
  }
}

TEST(CompareTextTest, GlyphsAndLegend) {
  // Unsure wins over the direction: a drop of 150 MB shows the approximate sign, not the down
  // arrow.
  EXPECT_EQ(CompareText::glyph(-150'000'000, 1, true), "\u2248");
  EXPECT_EQ(CompareText::glyph(150'000'000, 1, false), "\u25B2");
  // The floor applies after the unit: -150 * 1e6 is a drop of 150 MB.
  EXPECT_EQ(CompareText::glyph(-150, 1e6, false), "\u25BC");
  EXPECT_EQ(CompareText::glyph(99'999'999, 1, false), std::nullopt);
  auto square = Instrument::outline(Patch::rect(0, 20, 0, 20), 4, 0, 1);
  EXPECT_EQ(CompareText::glyphCenter(square, 10), (Point{10, 10}));
  EXPECT_EQ(CompareText::glyphCenter(square, 21), std::nullopt);
  // Two points enclose no area, so even a mark of side 0 finds no centre.
  EXPECT_EQ(CompareText::glyphCenter({{0, 0}, {1, 1}}, 0), std::nullopt);
  auto legend = CompareText::legend(true);
  // The approximate entry sits at index 2 and pushes the later ones down, so without it the same
  // index holds the shared entry.
  ASSERT_EQ(legend.size(), 5u);
  EXPECT_EQ(legend[2],
            (std::pair<std::string, std::string>{"\u2248", "approximate"}));
  EXPECT_EQ(CompareText::legend(false)[2].second, "shared with other folders");
}

// A mark whose centre is taken moves to the nearest clear point that
// still has room, and gives way where none is clear.
TEST(CompareTextTest, GlyphCentersMakeRoom) {
  const auto band = Instrument::outline(Patch::rect(0, 100, 0, 40), 4, 0, 1);
  const auto all = [](Point) { return true; };
  EXPECT_EQ(CompareText::glyphCenter(band, 10, all), (Point{50, 20}));
  // A label over the left 70 points: the nearest clear point to its right.
  const auto rightOf70 = [](Point p) { return p.x - 5 >= 70; };
  // The mark reaches 5 to each side of its centre, so its left edge clears 70 from x = 75 on. That
  // is five grid steps of 5 from the centre at 50.
  EXPECT_EQ(CompareText::glyphCenter(band, 10, rightOf70), (Point{75, 20}));
  // A label over the top 25 points: below it, still inside.
  const auto below25 = [](Point p) { return p.y - 5 >= 25; };
  EXPECT_EQ(CompareText::glyphCenter(band, 10, below25), (Point{50, 30}));
  const auto none = [](Point) { return false; };
  EXPECT_EQ(CompareText::glyphCenter(band, 10, none), std::nullopt);
  const auto small = Instrument::outline(Patch::rect(0, 8, 0, 8), 4, 0, 1);
  // Room is needed as well as clearance: a square of 8 cannot hold a mark of 10 though every point
  // is clear.
  EXPECT_EQ(CompareText::glyphCenter(small, 10, all), std::nullopt);
}

TEST(CompareTextTest, Windows) {
  // Whole days are used from 48 hours on, so "24h" stays in hours, and "36h" does too as it is no
  // whole number of days.
  for (auto [in, out] :
       std::vector<std::pair<std::string, std::string>>{{"1h", "1 h"},
                                                        {"24h", "24 h"},
                                                        {"36h", "36 h"},
                                                        {"48h", "2 d"},
                                                        {"168h", "7 d"},
                                                        {"all", "all"},
                                                        {"h", "h"},
                                                        {"", ""},
                                                        {"7d", "7 h"}}) {
    EXPECT_EQ(CompareText::window(in), out) << in;
  }
  // 100 is 68 from 168 and 76 from 24, so 7 d wins; 12 is 11 from 1 and 12 from 24, so 1 h wins.
  EXPECT_EQ(CompareText::chipsBase(std::string("100h")), "7d");
  EXPECT_EQ(CompareText::chipsBase(std::string("12h")), "1h");
  EXPECT_EQ(CompareText::chipsBase(std::string("xh")), "24h");
  EXPECT_EQ(CompareText::chipsBase(std::nullopt), "24h");
  // 12.5 is 11.5 from both 1 and 24; the tie goes to the shorter window.
  EXPECT_EQ(CompareText::chipsBase(12.5), "1h");
  EXPECT_EQ(CompareText::chipsNote(std::string("36h")),
            "Growth 24 h: the nearest to 36 h. Brevane keeps growth for 1 h, "
            "24 h and 7 d.");
  // 120 is 48 from 168 but 96 from 24. The note words the base as window() does, in days.
  EXPECT_EQ(CompareText::chipsNote(std::string("120h")),
            "Growth 7 d: the nearest to 5 d. Brevane keeps growth for 1 h, "
            "24 h and 7 d.");
  EXPECT_EQ(CompareText::chipsNote(std::string("24h")), std::nullopt);
  EXPECT_EQ(CompareText::chipsNote(std::nullopt), std::nullopt);
}

TEST(CompareTextTest, DatesInAPinnedZone) {
  using namespace std::chrono;
  // Wednesday 5 March 2025, 14:05 UTC (London is on UTC then).
  const DateTime at = sys_days{2025y / March / 5} + 14h + 5min + 30s;
  auto london = Calendar::named("Europe/London");
  auto tokyo = Calendar::named("Asia/Tokyo");
  // Both zones must have been found before they are dereferenced below.
  ASSERT_TRUE(london && tokyo);
  EXPECT_FALSE(Calendar::named("Nowhere/Atlantis"));
  EXPECT_EQ(CompareText::when(at, *london), "Wed 14:05");
  EXPECT_EQ(CompareText::when(at, *tokyo), "Wed 23:05");
  EXPECT_EQ(CompareText::title("24h", at, *london),
            "Compared with 24h (Wed 14:05)");
  EXPECT_EQ(CompareText::item("now", std::nullopt, *london), "now");
  // The sign is U+2212, not a hyphen, and the size is formatted from the magnitude. The label's
  // "ago" is dropped inside the brackets.
  EXPECT_EQ(CompareText::since(-1'500'000'000, at, "3 h ago", *london),
            "\u2212" + Format::size(1'500'000'000) + " since Wed 14:05 (3 h)");
  EXPECT_EQ(CompareText::since(0, std::nullopt, std::nullopt, *london), "0 B");
  // The magnitude of INT64_MIN, 2^63, does not fit a signed 64-bit integer, so it has to be formed
  // as an unsigned one.
  EXPECT_EQ(CompareText::since(INT64_MIN, std::nullopt, std::nullopt, *london),
            "\u2212" + Format::size(9'223'372'036'854'775'808ull));
  EXPECT_EQ(
      Calendar::named("UTC")->format(at, DatePattern("EEEE d MMM 'at' HH:mm")),
      "Wednesday 5 Mar at 14:05");
}

}  // namespace
}  // namespace brevane::kit
