/*
 * Checks the disk's outlook texts, the menu-bar style's stored values, the growth colours and the
 * list of top growers. The forecast tests start from one ordinary filling disk and change a field
 * at a time, so each case shows which field decides and which check comes first. The colour and
 * grower tests work on made-up numbers and reports, with expected values that spell out scaling,
 * order and path shortening.
 */
#include "app/texts/status_text.h"

#include <gtest/gtest.h>

#include "app/chart/growth_color.h"
#include "app/texts/growers.h"

namespace brevane::kit {
namespace {

using StatusText::Banner;
using StatusText::Tone;

// A forecast that passes every early check: samples present, space free, a window named. Tests
// then break one of these to reach a particular branch.
Forecast Filling(double etaFullS, std::int64_t severity = 2) {
  Forecast f;
  f.avail = 50'000'000'000;
  f.primaryWindow = "24h";
  f.filling = true;
  f.etaFullS = etaFullS;
  f.severity = severity;
  f.samples = 100;
  return f;
}

TEST(StatusTextTest, Banner) {
  // No samples and no free space at once, to show which of the two the banner reports.
  Forecast noSamples = Filling(3600);
  noSamples.samples = 0;
  noSamples.avail = 0;
  Forecast full = Filling(3600, 3);
  full.avail = 0;
  Forecast noWindow = Filling(3600);
  noWindow.primaryWindow = "";
  Forecast calm = Filling(3600, 0);
  calm.filling = false;
  Forecast noEta = Filling(3600, 1);
  noEta.etaFullS.reset();
  Forecast noSeverity = Filling(3600);
  noSeverity.severity.reset();

  const Banner collecting{"Forecast: collecting history", Tone::ok};
  struct Case {
    std::optional<Forecast> forecast;
    std::optional<std::string_view> window;
    std::optional<Banner> want;
  };
  // 1700 s rounds to 0 hours and reads "under an hour"; 5400 s is 1.5 h and rounds to 2. 86400 s
  // is 24 h, the first value told in days, and 200'000 s is 2.31 days, cut to one decimal. A
  // missing severity gives the ok tone without hiding the estimate, while a missing estimate turns
  // the text to "Not filling" and keeps the severity's tone.
  const Case cases[] = {
      {std::nullopt, "24h", std::nullopt},
      {noSamples, "24h", collecting},  // before the full disk
      {full, "24h", Banner{"Disk is full", Tone::critical}},
      {noWindow, "24h", collecting},
      {Filling(1700), "24h",
       Banner{"Full in under an hour at the 24 h rate", Tone::warn}},
      {Filling(3600), "6h",
       Banner{"Full in ~1 hour at the 6 h rate", Tone::warn}},
      {Filling(5400), "7d",
       Banner{"Full in ~2 hours at the 7 d rate", Tone::warn}},
      {Filling(86400, 3), "all",
       Banner{"Full in ~1.0 days at the whole-history rate", Tone::critical}},
      {Filling(200'000), std::nullopt,
       Banner{"Full in ~2.3 days at today's rate", Tone::warn}},
      {noSeverity, "24h", Banner{"Full in ~1 hour at the 24 h rate", Tone::ok}},
      {calm, std::nullopt, Banner{"Not filling", Tone::ok}},
      {noEta, "all",
       Banner{"Not filling at the whole-history rate", Tone::watch}},
      {noEta, "6h", Banner{"Not filling at the 6 h rate", Tone::watch}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusText::banner(c.forecast, c.window), c.want)
        << (c.want ? c.want->text : "none");
  }
}

TEST(StatusTextTest, MenuBarAndBadge) {
  Forecast collecting = Filling(3600);
  collecting.samples.reset();
  Forecast noWindow = Filling(3600);
  noWindow.primaryWindow.reset();
  Forecast calm = Filling(3600);
  calm.filling = false;
  struct Case {
    MenuBarStyle style;
    std::optional<std::uint64_t> avail;
    std::optional<Forecast> forecast;
    std::optional<std::string> want;
  };
  const std::uint64_t avail = 123'456'789'000;
  // The free style needs only the free space and works without a forecast. For timeToFull, 0 bytes
  // free gives no title while history is still collecting and "full" once there are samples. 1799
  // s is just under half an hour and rounds to "<1h", 23 h is still told in hours, and 36 h is 1.5
  // days and rounds to "2d".
  const Case cases[] = {
      {MenuBarStyle::icon, avail, Filling(3600), std::nullopt},
      {MenuBarStyle::free, avail, std::nullopt, "123 GB"},
      {MenuBarStyle::free, std::nullopt, Filling(3600), std::nullopt},
      {MenuBarStyle::timeToFull, avail, std::nullopt, std::nullopt},
      {MenuBarStyle::timeToFull, 0, collecting, std::nullopt},
      {MenuBarStyle::timeToFull, 0, Filling(3600), "full"},
      {MenuBarStyle::timeToFull, avail, noWindow, std::nullopt},
      {MenuBarStyle::timeToFull, avail, calm, "not filling"},
      {MenuBarStyle::timeToFull, avail, Filling(1799), "<1h"},
      {MenuBarStyle::timeToFull, avail, Filling(23 * 3600), "23h"},
      {MenuBarStyle::timeToFull, avail, Filling(36 * 3600), "2d"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StatusText::menuBar(c.style, c.avail, c.forecast), c.want)
        << rawValue(c.style) << " " << c.want.value_or("none");
  }

  // Severity 0 alone would give no badge, so the critical one expected below can come only from
  // the full disk.
  Forecast full = Filling(0, 0);
  full.avail = 0;
  Forecast fullCollecting = full;
  fullCollecting.samples = 0;
  Forecast noSeverity = Filling(3600);
  noSeverity.severity.reset();
  struct Badge {
    std::optional<Forecast> forecast;
    std::optional<Tone> want;
  };
  // Severity 1 is worth a tone in the banner but no badge; 4 lies beyond the named levels and
  // still counts as critical.
  const Badge badges[] = {
      {std::nullopt, std::nullopt},   {full, Tone::critical},
      {fullCollecting, std::nullopt}, {noSeverity, std::nullopt},
      {Filling(1, 0), std::nullopt},  {Filling(1, 1), std::nullopt},
      {Filling(1, 2), Tone::warn},    {Filling(1, 4), Tone::critical},
  };
  for (const Badge& b : badges) {
    EXPECT_EQ(StatusText::badge(b.forecast), b.want)
        << (b.forecast ? b.forecast->severity.value_or(-1) : -2);
  }
}

// etaFullS is any JSON number; days and hours are worked out in doubles.
TEST(StatusTextTest, AnUnboundedEstimateGivesATextNotAnOverflow) {
  // 1e300 s is about 1.157e295 days, far outside any integer type. Only the leading digits are
  // compared, as the rest are just the double's expansion.
  const std::optional<Banner> b = StatusText::banner(Filling(1e300), "24h");
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->text.starts_with("Full in ~1157407407407")) << b->text;
  EXPECT_TRUE(b->text.ends_with(" days at the 24 h rate")) << b->text;
  const std::optional<std::string> title =
      StatusText::menuBar(MenuBarStyle::timeToFull, 1, Filling(1e300));
  ASSERT_TRUE(title);
  EXPECT_TRUE(title->starts_with("1157407407407")) << *title;
  EXPECT_TRUE(title->ends_with("d"));
}

TEST(MenuBarStyleTest, StoredValues) {
  EXPECT_EQ(MenuBarStyleFromRaw("timeToFull"), MenuBarStyle::timeToFull);
  EXPECT_EQ(MenuBarStyleFromRaw("free"), MenuBarStyle::free);
  // An absent value, a wrong letter case and an empty string all fall back to the icon alone.
  for (const std::optional<std::string_view> raw :
       {std::optional<std::string_view>(),
        std::optional<std::string_view>("TimeToFull"),
        std::optional<std::string_view>("")}) {
    EXPECT_EQ(MenuBarStyleFromRaw(raw), MenuBarStyle::icon);
  }
  EXPECT_EQ(label(MenuBarStyle::icon), "Icon only");
  EXPECT_EQ(label(MenuBarStyle::free), "Icon + free space");
  EXPECT_EQ(label(MenuBarStyle::timeToFull), "Icon + time to full");
}

TEST(GrowthColorTest, ChangesMoveFromGreyTowardsRedOrBlue) {
  using namespace GrowthColor;
  const std::int64_t scale = 1'600'000'000;
  // A straight mix per channel: k = 0 gives the unchanged grey, k = 1 the full target colour.
  auto towards = [](const RGB& to, double k) {
    return RGB{unchanged.r + (to.r - unchanged.r) * k,
               unchanged.g + (to.g - unchanged.g) * k,
               unchanged.b + (to.b - unchanged.b) * k};
  };
  // Mixed channels are computed in doubles and may differ in the last bits, so they are compared
  // with a tolerance. The end colours below are compared exactly.
  auto near = [](const RGB& a, const RGB& b) {
    return std::abs(a.r - b.r) < 1e-12 && std::abs(a.g - b.g) < 1e-12 &&
           std::abs(a.b - b.b) < 1e-12;
  };
  EXPECT_EQ(color(std::nullopt, scale), unknown);
  // One byte below 16'777'216 in either direction still counts as no change; the case further down
  // with exactly that size is coloured.
  EXPECT_EQ(color(16'777'215, scale), unchanged);
  EXPECT_EQ(color(-16'777'215, scale), unchanged);
  // A scale of 0 has nothing to measure against and gives grey, however large the change.
  EXPECT_EQ(color(1'000'000'000, 0), unchanged);
  EXPECT_EQ(color(scale, scale), grow);
  // Changes beyond the scale stop at the full colour.
  EXPECT_EQ(color(-4 * scale, scale), shrink);
  // The strength starts at a quarter and grows with the square root of the share: 1/16 of the
  // scale gives 0.25 + 0.75 * 0.25 = 0.4375. Likewise 1/100 gives 0.25 + 0.75 * 0.1 below.
  EXPECT_TRUE(near(color(scale / 16, scale), towards(grow, 0.4375)));
  EXPECT_TRUE(near(color(-scale / 16, scale), towards(shrink, 0.4375)));
  EXPECT_TRUE(near(color(16'777'216, 16'777'216 * 100),
                   towards(grow, 0.25 + 0.75 * 0.1)));
  // The smallest 64-bit value has no positive counterpart, so its size can't be had by plain
  // negation.
  EXPECT_EQ(color(INT64_MIN, scale), shrink);
  EXPECT_EQ(unknown, RGB::hex(0x4A4E57));
}

TEST(GrowersTest, TopGrowers) {
  // Without a path the culprit keeps none at all, and its label is built from the kind instead.
  auto culprit = [](const char* kind, std::optional<const char*> path,
                    std::int64_t delta, bool approx = false,
                    bool unsure = false) {
    Culprit c;
    c.kind = kind;
    c.label = std::string("label of ") + path.value_or(kind);
    if (path) c.path = NodeName(*path);
    c.delta = delta;
    c.approx = approx;
    c.unsure = unsure;
    return c;
  };
  GrowthReport report;
  // Out of order, with two equal changes of 2 GB, one unsure entry larger than the rest, and a
  // path ending in a byte that isn't valid UTF-8.
  report.culprits = {
      culprit("dir", "/Users/a/Library/Caches", 2'000'000'000, true),
      culprit("dir", "/Users/ab/x", 3'000'000'000),
      culprit("swap", std::nullopt, 2'000'000'000),
      culprit("dir", "/Users/a/Downloads", -300'000'000, true),
      culprit("dir", "/Users/a/unsure", 9'000'000'000, false, true),
      culprit("dir", std::string_view("/Users/a/bad\xFF").data(), 0),
      culprit("dir", "/Users/a", 1),
  };
  using Growers::Grower;
  // Sorted by change, largest first, with the two 2 GB entries in report order; the unsure 9 GB is
  // left out. Home is shortened only for paths below it, so "/Users/ab/x" keeps its full form
  // although it begins with the same letters, and so does home itself. An approximate growth gets
  // the "at least" sign, an approximate loss doesn't. The invalid byte becomes U+FFFD, and an
  // entry without a path shows its label.
  const std::vector<Grower> want{
      {"x", "/Users/ab/x", "+3 GB", "/Users/ab/x"},
      {"Caches", "~/Library/Caches", "\u2265 +2 GB", "/Users/a/Library/Caches"},
      {"label of swap", "", "+2 GB", std::nullopt},
      {"a", "/Users/a", "+1 B", "/Users/a"},
      {"bad\uFFFD", "~/bad\uFFFD", "0 B", "/Users/a/bad\uFFFD"},
      {"Downloads", "~/Downloads", "\u2212300 MB", "/Users/a/Downloads"},
  };
  EXPECT_EQ(Growers::top(report, 10, "/Users/a"), want);
  // The limit applies after sorting, so the two largest remain and not the first two of the
  // report.
  EXPECT_EQ(Growers::top(report, 2, "/Users/a"),
            std::vector<Grower>(want.begin(), want.begin() + 2));
  EXPECT_EQ(Growers::top(std::nullopt, 5, "/Users/a"), std::vector<Grower>{});
  EXPECT_TRUE(Growers::anyApproximate(report));
  // Index 4 is the unsure culprit. Those that remain include approximate ones, which don't count
  // here.
  report.culprits.erase(report.culprits.begin() + 4);
  EXPECT_FALSE(Growers::anyApproximate(report)) << "approx alone is not unsure";
  EXPECT_FALSE(Growers::anyApproximate(std::nullopt));
}

}  // namespace
}  // namespace brevane::kit
