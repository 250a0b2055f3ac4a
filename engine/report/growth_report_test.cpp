/*
 * Writes small summaries and ledger samples into a temporary store, runs computeGrowth over them
 * and checks the report together with its JSON and text forms. Times are given as ages before the
 * fixed kGrowthNow, and these ages decide which summary becomes the base. The fixture's tests go
 * through real files, while the plain tests build their input in memory. Report passes an empty
 * volume UUID, so all roots count as lying on the Data volume and enter the total.
 */
#include "report/growth_report.h"

#include <string>
#include <vector>

#include "forecast/samples.h"
#include "growth/store.h"
#include "growth/summary_writer.h"
#include "gtest/gtest.h"
#include "report/growth_doc.h"
#include "report/growth_text.h"
#include "store/test_index.h"

namespace brevane::report {
namespace {

using namespace std::chrono_literals;
using store::testing::TempDir;

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t GiB = 1ll << 30;
// A whole second, so ages in hours match ledger times exactly, with no rounding.
const GrowthTime kGrowthNow = GrowthTime(std::chrono::seconds(1'800'000'000));

// Parent 0 marks the root record. The 1'000 is the same in every record, so two summaries differ
// only in what the test sets, chiefly alloc.
growth::Record Dir(std::uint64_t id, std::uint64_t parent, std::string name,
                   std::int64_t alloc) {
  return {id,     1'000,           static_cast<std::uint64_t>(alloc),
          parent, std::move(name), false};
}

class GrowthReportTest : public ::testing::Test {
 protected:
  TempDir dir_;
  // Must stay below dir_: members are initialized in declaration order, and this one reads the
  // path of the folder dir_ has made.
  const std::string store_ = dir_.path();

  // Saves a summary of root taken `ago` before kGrowthNow.
  void Save(const std::string& root, std::chrono::nanoseconds ago,
            std::vector<growth::Record> records) {
    growth::Summary s;
    s.Root = root;
    s.Created = kGrowthNow - ago;
    // The root record carries the full root path as its name, so callers can leave it empty.
    for (auto& r : records) {
      if (r.Parent == 0) r.Name = root;
    }
    s.Records = std::move(records);
    // The file path comes from root and time, so two saves with the same root and age would share
    // one path. A failed assertion leaves only this helper; the test itself runs on.
    ASSERT_TRUE(growth::Write(growth::pathFor(store_, root, s.Created), s));
  }
  void SaveRoot(const std::string& root, std::chrono::nanoseconds ago,
                std::int64_t alloc) {
    Save(root, ago, {Dir(1, 0, "", alloc)});
  }
  // Volume keeps its default, which does not matter because the empty data UUID decides first.
  static store::Entry Entry(const std::string& root) {
    store::Entry e;
    e.Root = root;
    return e;
  }
  GrowthReport Report(std::vector<store::Entry> entries,
                      std::string_view dir = "",
                      std::chrono::nanoseconds base = 24h,
                      std::string_view label = "24h") {
    return computeGrowth(store_, entries, "", dir, label, base, kGrowthNow);
  }
  void Ledger(std::int64_t ago_s, std::uint64_t in_use, std::uint64_t snaps,
              std::uint64_t swap) {
    // Dividing a duration by 1s gives a plain count of seconds, the unit of ledger times.
    forecast::LedgerSample s{kGrowthNow.time_since_epoch() / 1s - ago_s, in_use,
                             0, snaps, swap};
    ASSERT_TRUE(forecast::appendRecord(store_, forecast::kLedgerFile,
                                       forecast::ToRecord(s)));
  }
};

// The rejected rows fail at different points: "0d" is not positive, "1.5d" leaves text unread, "d"
// has no digits, and "week" and the empty text go to the duration parser.
TEST(GrowthBase, Parse) {
  const struct {
    const char* text;
    std::chrono::nanoseconds want;  // 0: rejected
  } cases[] = {
      {"7d", 168h}, {"24h", 24h}, {"90m", 90min}, {"1h30m", 90min},
      {"0d", 0ns},  {"-1h", 0ns}, {"1.5d", 0ns},  {"week", 0ns},
      {"0s", 0ns},  {"", 0ns},    {"d", 0ns},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.text);
    auto got = parseBase(tc.text);
    // Zero can serve as the mark for rejection because parseBase never returns it.
    if (tc.want == 0ns) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().exit_code(), 2);
      EXPECT_EQ(got.error().message(), "bad base \"" + std::string(tc.text) +
                                           "\" (1h, 24h, 7d or a duration)");
    } else {
      ASSERT_TRUE(got);
      EXPECT_EQ(*got, tc.want);
    }
  }
}

TEST_F(GrowthReportTest, RootsWithoutComparableHistoryGiveReasons) {
  SaveRoot("/one", 1h, GiB);   // single summary after the base
  SaveRoot("/old", 30h, GiB);  // newest at or before the base
  SaveRoot("/old", 48h, GiB);
  SaveRoot("/fallback", 10h, GiB);  // all after the base: oldest is base
  SaveRoot("/fallback", 1h, 2 * GiB);
  // The reasons below are checked by position, so they depend on the order of the entries here.
  auto r = Report(
      {Entry("/one"), Entry("/old"), Entry("/fallback"), Entry("/none")});
  ASSERT_EQ(r.Roots.size(), 1u);
  EXPECT_EQ(r.Roots[0].Root, "/fallback");
  EXPECT_TRUE(r.Roots[0].Fallback);
  EXPECT_EQ(r.Roots[0].Delta.Bytes, GiB);
  // No ledger was written, so the total is the root delta alone: 2 GiB less 1 GiB.
  EXPECT_EQ(r.Total, GiB);
  ASSERT_EQ(r.WithoutBase.size(), 3u);
  EXPECT_EQ(r.WithoutBase[0].Reason, kOnlyOne);
  EXPECT_EQ(r.WithoutBase[1].Reason, kNoScanSince);
  EXPECT_EQ(r.WithoutBase[2].Reason, kNoSummaryYet);
  EXPECT_EQ(withoutLine(r.WithoutBase), std::string("/one (") + kOnlyOne +
                                            "); /old (" + kNoScanSince +
                                            "); /none (" + kNoSummaryYet + ")");

  // A damaged summary is a reason too, never a failure of the report.
  store::testing::WriteText(growth::pathFor(store_, "/one", kGrowthNow - 2h),
                            "garbage");
  // The newest summary, 1h old, is still readable. No summary reaches back 24h, so the base falls
  // back to the oldest, which is the damaged one.
  r = Report({Entry("/one")});
  ASSERT_EQ(r.WithoutBase.size(), 1u);
  EXPECT_EQ(r.WithoutBase[0].Reason, "growth: invalid summary");
}

TEST_F(GrowthReportTest, NestedRootsWithHistoryStandInForTheirOuterRoot) {
  SaveRoot("/home/u", 30h, 10 * GiB);  // scanned once by hand
  SaveRoot("/home/u/Code", 30h, 2 * GiB);
  SaveRoot("/home/u/Code", 1h, 3 * GiB);
  // The outer root has one summary and the nested one two, so the outer one gives way although it
  // is larger.
  auto r = Report({Entry("/home/u/Code"), Entry("/home/u")});
  ASSERT_EQ(r.Roots.size(), 1u);
  EXPECT_EQ(r.Roots[0].Root, "/home/u/Code");
  ASSERT_EQ(r.WithoutBase.size(), 1u);
  EXPECT_EQ(r.WithoutBase[0].Reason, kGaveWay);

  // A directory is answered by the deepest covering root alone.
  r = Report({Entry("/home/u"), Entry("/home/u/Code")}, "/home/u/Code/x");
  ASSERT_EQ(r.Roots.size(), 1u);
  EXPECT_EQ(r.Roots[0].Root, "/home/u/Code");
  // With a directory given, growthRoots returns before any root can give way, so the outer root is
  // not even listed as lacking a base.
  EXPECT_TRUE(r.WithoutBase.empty());
  EXPECT_FALSE(r.Ledger);
}

TEST_F(GrowthReportTest, VolumeWindowAddsSwapAndUnaccountedSpace) {
  const std::string var = "/private/var";
  Save(var, 25h, {Dir(1, 0, "", 100 * GiB), Dir(2, 1, "data", 50 * GiB)});
  Save(var, 1h, {Dir(1, 0, "", 105 * GiB), Dir(2, 1, "data", 55 * GiB)});
  Save("/w", 25h, {Dir(1, 0, "", 10 * GiB)});
  Save("/w", 1h, {Dir(1, 0, "", 7 * GiB)});
  // The samples lie at exactly the ages of the summaries; a sample at the very start of the window
  // still counts as before it.
  Ledger(25 * 3600, 190 * GiB, forecast::kUnknown, GiB);
  Ledger(3600, 200 * GiB, forecast::kUnknown, 4 * GiB);
  auto r = Report({Entry(var), Entry("/w")});
  ASSERT_EQ(r.Roots.size(), 2u);
  ASSERT_TRUE(r.Ledger);
  // The root holds the swap folder, so swap is part of the indexed bytes; the
  // shrinking root lowers the indexed sum, not the total.
  EXPECT_TRUE(r.Ledger->SwapInside);
  EXPECT_EQ(r.Ledger->Indexed, 2 * GiB);
  // Shrinking /w yields no culprit, and no separate swap entry appears because swap is already
  // inside a compared root.
  ASSERT_EQ(r.Culprits.size(), 2u);
  EXPECT_EQ(r.Culprits[0].Kind, "unaccounted");
  // Capacity in use rose by 10 GiB and the indexed roots by 5 - 3 = 2 GiB, which leaves 8 GiB
  // unaccounted.
  EXPECT_EQ(r.Culprits[0].Delta, 8 * GiB);
  EXPECT_EQ(r.Culprits[1].Path, "/private/var/data");
  // The total leaves out the 3 GiB that /w lost: 5 GiB from the growing root plus 8 GiB from the
  // volume.
  EXPECT_EQ(r.Total, 5 * GiB + 8 * GiB);

  auto doc = growthDoc(kGrowthNow, r);
  EXPECT_EQ(doc["volume"]["capacity_in_use_delta"], 10 * GiB);
  EXPECT_EQ(doc["volume"]["swap_delta"], 3 * GiB);
  // An unknown snapshot value has to stay null in the document, since a zero would claim that
  // nothing changed.
  EXPECT_TRUE(doc["volume"]["snapshots_delta"].is_null());
  EXPECT_EQ(doc["volume"]["from_at_age_s"], 25 * 3600);
  // The sign is U+2212, the minus character, not an ASCII hyphen.
  EXPECT_EQ(doc["roots"][1]["delta_h"], "\u22123.0 GiB");
  EXPECT_EQ(doc["culprits"][0]["label"], "outside indexed directories");
  EXPECT_EQ(doc["culprits"][0]["scope"], "indexed");
  EXPECT_EQ(doc["culprits"][0]["snapshots_added"], 0);
  EXPECT_TRUE(doc["culprits"][0]["path"].is_null());
}

TEST_F(GrowthReportTest, DeletionsMovesAndTheirTexts) {
  std::vector<growth::Record> base{Dir(1, 0, "", 100 * GiB)};
  std::vector<growth::Record> now{Dir(1, 0, "", 100 * GiB)};
  // The sizes rise from 1 to 4 GiB, so the largest deletion is the last one added and the report
  // has to reorder them.
  for (int i = 0; i < 4; ++i) {
    base.push_back(Dir(10 + i, 1, "gone" + std::to_string(i), (i + 1) * GiB));
  }
  base.push_back(Dir(20, 1, "a", 5 * GiB));
  base.push_back(Dir(21, 20, "m", 3 * GiB));
  now.push_back(Dir(20, 1, "a", 2 * GiB));
  now.push_back(Dir(22, 1, "b", 3 * GiB));
  // The folder keeps id 21 and its size while its parent changes from 20 to 22, which makes it a
  // move. The 3 GiB that "a" loses and "b" gains are then neither a deletion nor a culprit.
  now.push_back(Dir(21, 22, "m", 3 * GiB));
  Save("/r", 25h, base);
  Save("/r", 1h, now);
  auto r = Report({Entry("/r")});
  ASSERT_EQ(r.Deleted.size(), 4u);
  EXPECT_EQ(r.Deleted[0].Path, "/r/gone3");
  ASSERT_EQ(r.Moves.size(), 1u);
  auto lines = growthLines(kGrowthNow, r);
  // One headline, one line for the absent culprits, three of the four deletions and one move.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "Growth over 24h: +0 B in indexed roots");
  EXPECT_EQ(lines[1], "No culprit at or above 256.0 MiB");
  EXPECT_EQ(
      lines[2],
      "    \u2248 \u22124.0 GiB  /r/gone3 (deleted, or now below 16 MiB)");
  // The 16 spaces are the indent of two, an empty column of twelve and the gap of two.
  EXPECT_EQ(lines[5], std::string(16, ' ') +
                          "moved /r/a/m \u2192 /r/b/m (3.0 GiB; not growth)");
  // The document keeps all four deletions; only the text stops at three.
  EXPECT_EQ(growthDoc(kGrowthNow, r)["deleted"].size(), 4u);
}

TEST(GrowthText, EmptyReport) {
  GrowthReport r;
  r.BaseLabel = "24h";
  r.BaseDuration = 24h;
  EXPECT_EQ(growthLines(kGrowthNow, r),
            std::vector<std::string>{"Growth over 24h: no history yet: "});
  EXPECT_EQ(growthOneLine(r),
            "Growth (24h): no history yet (needs two saved scans; brevane "
            "growth)");
  auto doc = growthDoc(kGrowthNow, r);
  for (const char* key :
       {"roots", "roots_without_base", "culprits", "deleted", "moves"}) {
    // Empty lists must be arrays rather than null, so a reader can loop over them without a check.
    EXPECT_TRUE(doc[key].is_array() && doc[key].empty()) << key;
  }
  EXPECT_TRUE(doc["volume"].is_null());
  EXPECT_EQ(doc["total_growth"], 0);
  EXPECT_EQ(doc["total_growth_h"], "+0 B");
  EXPECT_EQ(doc["base_s"], 86400);
}

TEST(GrowthText, CulpritsAndNotifications) {
  growth::Culprit swap{.Kind = "swap", .Delta = 2 * GiB};
  auto j = culpritJSON(swap);
  EXPECT_TRUE(j["path"].is_null());
  EXPECT_FALSE(j.contains("scope"));
  EXPECT_EQ(culpritLabel(swap), "swap files");

  // Children is a count of its own and may exceed the listed children: four are growing, two are
  // named.
  growth::Culprit spread{.Kind = "dir",
                         .Path = "/home/u/Code",
                         .Delta = 12 * GiB,
                         .Spread = true,
                         .Children = 4,
                         .TopChildren = {{"/home/u/Code/a", 5 * GiB},
                                         {"/home/u/Code/b", GiB, true}}};
  GrowthReport r;
  r.BaseLabel = "24h";
  r.BaseDuration = 24h;
  RootGrowth root;
  root.Root = "/home/u/Code";
  root.Base.Created = kGrowthNow - 23h;
  r.Roots.push_back(root);
  r.Culprits = {spread};
  r.Total = 12 * GiB;
  auto lines = growthLines(kGrowthNow, r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1],
            "     +12.0 GiB  /home/u/Code (spread across 4 growing children: "
            "a +5.0 GiB, b \u2265 +1.0 GiB)");
  EXPECT_EQ(tildePath("/home/u/Code", "/home/u"), "~/Code");
  // "/home/u" is a prefix of this path but not a parent folder, so it must not be shortened.
  EXPECT_EQ(tildePath("/home/user2", "/home/u"), "/home/user2");

  // The window text by the age of the earliest base.
  const struct {
    std::chrono::nanoseconds age;
    const char* want;
  } windows[] = {{23h, "24 h"},
                 {55min, "last 55 min"},
                 {30h, "last 30 h"},
                 {85h, "last 4 days"}};
  // With a 24h base the tolerance is 2.4h, so 23h shows as the label while 30h does not. 85h are
  // 3.54 days and round to 4.
  for (const auto& w : windows) {
    r.Roots[0].Base.Created = kGrowthNow - w.age;
    EXPECT_EQ(growthWindow(kGrowthNow, r), w.want);
  }

  growth::Culprit appeared{.Kind = "dir",
                           .Path = "/home/u/Code",
                           .Delta = 3'200'000'000,
                           .Approx = true};
  r.Culprits = {appeared};
  // The expected text goes through tildePath too, because the home folder depends on who runs the
  // test.
  EXPECT_EQ(notifyCulprit(r),
            tildePath("/home/u/Code") + " \u2265 +3.2 GB (appeared)");

  // Only unsure culprits: both texts are empty.
  r.Culprits[0].Unsure = true;
  EXPECT_EQ(notifyCulprit(r), "");
  EXPECT_EQ(growthWindow(kGrowthNow, r), "");
}

}  // namespace
}  // namespace brevane::report
