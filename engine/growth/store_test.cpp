/*
 * Tests the summary store from file names up to whole saves. Retention is checked on plain lists
 * of times with fixed zones, while the rest works on real files in a temporary store that each
 * test gets for itself. Put writes a summary straight to its path, so a test can set up a history
 * that Save would have thinned out. The trim tests use filler files of a known size instead, which
 * makes the bytes left easy to count.
 */
#include "growth/store.h"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "growth/summary_reader.h"
#include "growth/summary_writer.h"
#include "gtest/gtest.h"
#include "store/root_key.h"
#include "store/test_index.h"

namespace brevane::growth {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using store::testing::Exists;
using store::testing::TempDir;
using store::testing::WriteText;

// Builds a UTC time from a calendar day and the minutes since its midnight, so expected hours and
// days can be read off the test without conversion.
Time On(year_month_day day, minutes clock = 0min) {
  return Time(sys_days(day).time_since_epoch() + clock);
}

// Fixed offsets take the place of LocalOffset, so the results do not depend on the time zone of
// the machine running the tests.
seconds Utc(Time) { return 0s; }
seconds PlusOne(Time) { return 1h; }

const std::string kRoot = "/home/u";

// The root path goes into the file twice, as Root and as the record's name, so summaries of
// equally long roots have equal sizes. FilesAndUsageSkipOtherEntries relies on that.
Summary SummaryAt(Time t, std::string root = kRoot) {
  Summary s;
  s.Root = std::move(root);
  s.Created = t;
  s.Records = {{1, 2, 3, 0, s.Root, false}};
  return s;
}

TEST(GrowthStore, FileNamesCarryNanoseconds) {
  const Time half = Time(1'700'000'000'500'000'000ns);
  EXPECT_EQ(pathFor("/s", kRoot, half),
            "/s/growth/" + store::RootKey(kRoot) + "/1700000000500000000.bvg");
  EXPECT_EQ(rootDir("/s", kRoot), "/s/growth/" + store::RootKey(kRoot));
  EXPECT_TRUE(
      pathFor("/s", kRoot, Time(5ns)).ends_with("/0000000000000000005.bvg"));

  // A sign takes one of the 19 places, so "-000000000000000001" is as long as a plain number. An
  // empty ns marks a name that must be rejected.
  const struct {
    const char* name;
    std::optional<std::int64_t> ns;
  } cases[] = {
      {"1700000000500000000.bvg", 1'700'000'000'500'000'000},
      {"0000000000000000005.bvg", 5},
      {"-000000000000000001.bvg", -1},
      {"+000000000000000001.bvg", 1},
      {"123.bvg", std::nullopt},
      {"17000000005000000000.bvg", std::nullopt},
      {"9999999999999999999.bvg", std::nullopt},  // beyond 64 bits
      {"170000000050000000x.bvg", std::nullopt},
      {"1700000000500000000.bvg.tmp", std::nullopt},
      {"1700000000500000000.bvx", std::nullopt},
      {"+-00000000000000001.bvg", std::nullopt},
  };
  for (const auto& c : cases) {
    auto t = TimeOfName(c.name);
    // Stops the test on a mismatch, as the comparison below reads c.ns whenever a time was parsed.
    ASSERT_EQ(t.has_value(), c.ns.has_value()) << c.name;
    if (t) {
      EXPECT_EQ(t->time_since_epoch().count(), *c.ns) << c.name;
    }
  }
}

TEST(GrowthStore, RetentionTiers) {
  // The clock time matters to the hour cases. 7h40 and 7h10 before 12:50 are 05:10 and 05:40, one
  // clock hour, while 7h55 and 7h45 before are 04:55 and 05:05, two hours though only ten minutes
  // apart. The day is a Monday, so the times 40 to 42 days back run from Wednesday to Monday of
  // one week. The last case sits on the tier edges: exactly 6 hours is already the hour tier,
  // exactly 30 days already the week tier.
  const Time now = On(2026y / 12 / 14, 12h + 50min);
  const struct {
    const char* name;
    std::vector<Time> times;
    std::vector<Time> kept;  // newest first
  } cases[] = {
      {"recent ones all stay",
       {now - 5h, now - 1h, now},
       {now, now - 1h, now - 5h}},
      {"a future time stays", {now + 1h}, {now + 1h}},
      {"newest of a clock hour",
       {now - 7h - 40min, now - 7h - 10min},
       {now - 7h - 10min}},
      {"other clock hours stay",
       {now - 7h - 55min, now - 7h - 45min},
       {now - 7h - 45min, now - 7h - 55min}},
      {"newest of a calendar day", {now - 72h - 2h, now - 72h}, {now - 72h}},
      {"newest of an ISO week",
       {now - 40 * 24h - 24h, now - 40 * 24h, now - 40 * 24h - 48h},
       {now - 40 * 24h}},
      {"tiers never share a bucket",
       {now - 6h, now - 47h, now - 49h, now - 30 * 24h + 1min, now - 30 * 24h},
       {now - 6h, now - 47h, now - 49h, now - 30 * 24h + 1min, now - 30 * 24h}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Retain(c.times, now, Utc), c.kept) << c.name;
  }
}

TEST(GrowthStore, RetentionFollowsTheZone) {
  // The two times are 71.5 and 72.5 hours old, so both fall in the day tier, where the zone
  // decides the bucket.
  const Time now = On(2026y / 12 / 14, 23h);
  // 23:30 and 22:30 UTC on the 11th: one day in UTC, two at +01:00.
  const std::vector<Time> times = {On(2026y / 12 / 11, 23h + 30min),
                                   On(2026y / 12 / 11, 22h + 30min)};
  EXPECT_EQ(Retain(times, now, Utc).size(), 1u);
  EXPECT_EQ(Retain(times, now, PlusOne).size(), 2u);

  // ISO weeks run over the year's end and break between Sunday and Monday.
  const Time later = On(2027y / 3 / 1);
  EXPECT_EQ(Retain({On(2026y / 12 / 31), On(2027y / 1 / 2)}, later, Utc),
            std::vector<Time>{On(2027y / 1 / 2)});
  EXPECT_EQ(Retain({On(2027y / 1 / 3), On(2027y / 1 / 4)}, later, Utc).size(),
            2u);
  // Sunday 23:30 UTC is Monday at +01:00.
  EXPECT_EQ(Retain({On(2027y / 1 / 3, 23h + 30min), On(2027y / 1 / 4, 1h)},
                   later, PlusOne)
                .size(),
            1u);
}

// Gives each test an empty store of its own. A failed ASSERT in Put leaves only Put, so the test
// body still runs on after it.
class StoreDirTest : public ::testing::Test {
 protected:
  void Put(Time t, std::string root = kRoot) {
    ASSERT_TRUE(Write(pathFor(dir_.path(), root, t), SummaryAt(t, root)));
  }
  const std::string& store() const { return dir_.path(); }

  TempDir dir_;
};

TEST_F(StoreDirTest, PicksByTime) {
  const Time t1 = On(2026y / 12 / 1), t2 = On(2026y / 12 / 2),
             t3 = On(2026y / 12 / 3);
  // Written out of order, so that the sorted list below cannot come from the order of creation.
  for (Time t : {t3, t1, t2}) Put(t);
  // Names of other shapes are no summaries.
  WriteText(rootDir(store(), kRoot) + "/123.bvg", "x");
  WriteText(pathFor(store(), kRoot, t1) + ".tmp", "x");

  auto list = List(store(), kRoot);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<Time>{t1, t2, t3}));

  // One nanosecond before the first summary nothing is old enough, so the oldest comes back with
  // fallback set. An exact match counts as "at or before" and is no fallback.
  auto before = At(store(), kRoot, t1 - 1ns);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->summary.Created, t1);
  EXPECT_TRUE(before->fallback);
  auto exact = At(store(), kRoot, t2);
  ASSERT_TRUE(exact);
  EXPECT_EQ(exact->summary.Created, t2);
  EXPECT_FALSE(exact->fallback);
  auto between = At(store(), kRoot, t3 - 1ns);
  ASSERT_TRUE(between);
  EXPECT_EQ(between->summary.Created, t2);
  EXPECT_FALSE(between->fallback);

  auto latest = Latest(store(), kRoot);
  ASSERT_TRUE(latest);
  EXPECT_EQ(*latest, SummaryAt(t3));

  auto around = Around(store(), kRoot, t2);
  // The first test is for an error, the second for an empty optional; both must pass before the
  // bracket may be read.
  ASSERT_TRUE(around && *around);
  EXPECT_EQ((*around)->earlier.Created, t2);
  EXPECT_EQ((*around)->later.Created, t3);
  around = Around(store(), kRoot, t1 + 1ns);
  ASSERT_TRUE(around && *around);
  EXPECT_EQ((*around)->earlier.Created, t1);
  EXPECT_EQ((*around)->later.Created, t2);
  // At t3 itself there is an earlier summary but none after it, so the last time behaves like one
  // beyond the end.
  for (Time t : {t1 - 1ns, t3, t3 + 1ns}) {
    around = Around(store(), kRoot, t);
    ASSERT_TRUE(around);
    EXPECT_FALSE(*around);
  }

  // A damaged summary's read error comes back.
  WriteText(pathFor(store(), kRoot, t3), "garbage");
  auto broken = Latest(store(), kRoot);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().Is(ErrInvalidSummary()));
}

// A missing folder means different things by call: List, Around, Files and Usage succeed with an
// empty result, while At and Latest have nothing to return and give ErrNoSummary.
TEST_F(StoreDirTest, RootWithoutSummaries) {
  auto list = List(store(), "/nowhere");
  ASSERT_TRUE(list);
  EXPECT_TRUE(list->empty());
  auto at = At(store(), "/nowhere", On(2026y / 1 / 1));
  ASSERT_FALSE(at);
  EXPECT_EQ(at.error().message(), "no growth summary for this root yet");
  EXPECT_TRUE(at.error().Is(ErrNoSummary()));
  EXPECT_TRUE(Latest(store(), "/nowhere").error().Is(ErrNoSummary()));
  auto around = Around(store(), "/nowhere", On(2026y / 1 / 1));
  ASSERT_TRUE(around);
  EXPECT_FALSE(*around);
  auto files = Files(store());
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->empty());
  auto usage = Usage(store());
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->Files, 0u);
  EXPECT_EQ(usage->Oldest, Time{});
}

TEST_F(StoreDirTest, FilesAndUsageSkipOtherEntries) {
  const Time t1 = On(2026y / 12 / 1), t2 = On(2026y / 12 / 2);
  Put(t2, "/a");
  Put(t1, "/b");
  Put(t2, "/b");
  const std::string growth = store() + "/growth";
  // Well named but lying beside the root folders, so the directory check in Files must drop it.
  WriteText(growth + "/0000000000000000001.bvg", "not in a root folder");
  WriteText(rootDir(store(), "/a") + "/123.bvg", "x");
  // The name parses as time 9, so only the regular-file check keeps this directory out of the
  // count. Had it been counted, Oldest would be wrong too.
  std::filesystem::create_directory(rootDir(store(), "/a") +
                                    "/0000000000000000009.bvg");

  auto files = Files(store());
  ASSERT_TRUE(files) << files.error().message();
  ASSERT_EQ(files->size(), 2u);
  const auto& b = files->at(store::RootKey("/b"));
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].Created, t1);
  EXPECT_EQ(b[1].Created, t2);
  EXPECT_EQ(b[0].Path, pathFor(store(), "/b", t1));
  EXPECT_EQ(b[0].Bytes, std::filesystem::file_size(b[0].Path));
  ASSERT_EQ(files->at(store::RootKey("/a")).size(), 1u);

  auto usage = Usage(store());
  ASSERT_TRUE(usage);
  EXPECT_EQ(usage->Files, 3u);
  EXPECT_EQ(usage->Bytes, 3 * b[0].Bytes);  // same root lengths, same sizes
  EXPECT_EQ(usage->Oldest, t1);
}

// Three roots of four files each, their times interleaved.
class TrimTest : public StoreDirTest {
 protected:
  void SetUp() override {
    for (int r = 0; r < 3; ++r) {
      for (int k = 0; k < 4; ++k) {
        // Root r gets the seconds 1+r, 4+r, 7+r and 10+r, so the files in order of age go round
        // the roots: 1, 2, 3 belong to roots 0, 1, 2.
        const Time t = Time(seconds(1 + r + 3 * k));
        const std::string path = pathFor(store(), Root(r), t);
        std::filesystem::create_directories(files::DirName(path));
        // Twelve files of 100,000 bytes make 1,200,000 in all. The filler is no valid summary,
        // which is enough for List in Left because it goes by names.
        WriteText(path, std::string(100'000, 'x'));
      }
    }
  }
  static std::string Root(int r) { return "/root" + std::to_string(r); }
  // The seconds of the files left, per root.
  std::vector<std::vector<int>> Left() {
    std::vector<std::vector<int>> out;
    for (int r = 0; r < 3; ++r) {
      auto list = List(store(), Root(r));
      EXPECT_TRUE(list);
      out.emplace_back();
      for (Time t : *list) {
        out.back().push_back(
            static_cast<int>(floor<seconds>(t).time_since_epoch().count()));
      }
    }
    return out;
  }
};

TEST_F(TrimTest, RemovesTheOldestAcrossRoots) {
  // The history is 200,000 bytes over, so the two oldest files go: second 1 of root 0 and second 2
  // of root 1. Root 2 loses nothing.
  ASSERT_TRUE(Trim(store(), 1'000'000));
  EXPECT_EQ(Left(), (std::vector<std::vector<int>>{
                        {4, 7, 10}, {5, 8, 11}, {3, 6, 9, 12}}));
}

TEST_F(TrimTest, KeepsEachRootsNewestTwo) {
  // Six files of 600,000 bytes remain although the budget is zero: the newest two of each root
  // outrank the budget, and staying over it is still a success.
  ASSERT_TRUE(Trim(store(), 0));
  EXPECT_EQ(Left(), (std::vector<std::vector<int>>{{7, 10}, {8, 11}, {9, 12}}));
  ASSERT_TRUE(Trim(store(), 0));  // nothing left to remove is no error
}

TEST_F(TrimTest, WithinBudgetRemovesNothing) {
  // Exactly the size of the history: a budget that is met but not exceeded removes nothing.
  ASSERT_TRUE(Trim(store(), 1'200'000));
  EXPECT_EQ(Left()[0].size(), 4u);
}

TEST_F(StoreDirTest, BudgetFromSettings) {
  // One hundredth of 50 GB is 500 MB, under the cap; one hundredth of 500 GB would be 5 GB and is
  // cut to 10^9.
  EXPECT_EQ(DefaultBudgetFor(50'000'000'000), 500'000'000u);
  EXPECT_EQ(DefaultBudgetFor(500'000'000'000), 1'000'000'000u);
  const std::uint64_t fallback = DefaultBudget(store());
  EXPECT_GT(fallback, 0u);
  EXPECT_LE(fallback, 1'000'000'000u);
  // A store that does not exist yet is measured on its nearest ancestor.
  EXPECT_EQ(DefaultBudget(store() + "/not/yet"), fallback);

  EXPECT_EQ(Budget(store()), fallback);
  const std::string config = store() + "/config.json";
  WriteText(config, R"({"historyBudget": 5000000})");
  // The setting 5000000 is present but not taken, and the default applies, as it does for a config
  // that does not parse. 20000000 is used as given.
  EXPECT_EQ(Budget(store()), fallback);
  WriteText(config, R"({"historyBudget": 20000000})");
  EXPECT_EQ(Budget(store()), 20'000'000u);
  WriteText(config, "{not json");
  EXPECT_EQ(Budget(store()), fallback);
}

TEST_F(StoreDirTest, SaveAppliesRetention) {
  const Time now = On(2026y / 12 / 14, 12h + 50min);
  // The last two are 05:40 and 05:10 of the same clock hour, so saving at 12:50 must remove 05:10
  // from disk. The summary being saved counts in the same pass and stays as a recent one.
  for (Time t : {now - 1h, now - 7h - 10min, now - 7h - 40min}) Put(t);
  Put(now - 7h - 40min, "/other");  // another root is not touched
  ASSERT_TRUE(Save(store(), now, SummaryAt(now), Utc));
  auto list = List(store(), kRoot);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (std::vector<Time>{now - 7h - 10min, now - 1h, now}));
  auto saved = Read(pathFor(store(), kRoot, now));
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, SummaryAt(now));
  EXPECT_EQ(List(store(), "/other")->size(), 1u);
}

TEST_F(StoreDirTest, RemovingAGoneFileIsFine) {
  EXPECT_TRUE(RemoveSummary(store() + "/gone.bvg"));
  // unlink fails on a directory with an error other than "no such file", and that one must be
  // reported.
  std::filesystem::create_directory(store() + "/dir.bvg");
  EXPECT_FALSE(RemoveSummary(store() + "/dir.bvg"));
}

TEST_F(StoreDirTest, SaveReturnsTheWriteError) {
  // The root's folder cannot be made below a regular file. The sweep for leftovers ignores its own
  // failure to list, so the error that comes back is that of the write.
  WriteText(store() + "/growth", "a file where the folder should be");
  EXPECT_FALSE(Save(store(), On(2026y / 1 / 1), SummaryAt(On(2026y / 1 / 1))));
}

}  // namespace
}  // namespace brevane::growth
