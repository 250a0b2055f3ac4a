/*
 * Drives the functions that the read commands share with hand-made indexes, so that ages, order
 * and thresholds come out as exact values. The fixture gives each test a store directory of its
 * own, and every index is stamped with an offset from one fixed time. The scan interval reaches
 * the code under test through a config.json in that store, so a test writes it before it asks for
 * a threshold.
 */
#include "covering/indexes.h"

#include <time.h>

#include <fstream>

#include "cli/clock.h"
#include "covering/test_store.h"
#include "gtest/gtest.h"
#include "history/file.h"
#include "history/history_test_util.h"
#include "store/root_key.h"

namespace brevane::covering {
namespace {

using std::chrono::hours;
using std::chrono::nanoseconds;
using testing::kSecond;
using testing::kT0;

class AgentOut : public testing::StoreFixture {
 protected:
  // May be called several times in one test: the stream truncates the file, so the last interval
  // written is the one in force. The store directory may not exist yet, and the stream would not
  // create it.
  void SetScanEvery(const std::string& every) {
    std::filesystem::create_directories(home_);
    std::ofstream(home_ + "/config.json")
        << "{\"scanEvery\": \"" << every << "\"}";
  }
};

// Keeps the order of the entries, so comparisons check the sorting as well as the membership.
std::vector<std::string> Roots(const std::vector<store::Entry>& entries) {
  std::vector<std::string> out;
  for (const store::Entry& e : entries) out.push_back(e.Root);
  return out;
}

TEST_F(AgentOut, OpensNewestIndexesAndMergesRootsInUnreadFolders) {
  EXPECT_TRUE(openIndexes(indexDir())) << "a missing store is empty";
  Save("/u", kT0, {{"Library", 0}});
  // This later index replaces the first one of /u and marks Library as excluded, which is what
  // lets a nested index fill that folder in the merge.
  Save("/u", kT0 + 5 * kSecond,
       {{"Library", 0, bvx::kFlagExcluded}, {"Code", 3}});
  Save("/u/Library/Mail", kT0 + 1 * kSecond, {{"x", 1}});
  Save("/u/Library/Mail/Inner", kT0 + 2 * kSecond, {{"y", 1}});
  Save("/u/Code/app", kT0 + 3 * kSecond, {{"z", 1}});
  Save("/v", kT0 + 4 * kSecond, {{"w", 1}});

  auto got = openIndexes(indexDir());
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(Roots(got->Outer), (std::vector<std::string>{"/u", "/v"}));
  EXPECT_EQ(got->Outer[0].Created.time_since_epoch().count(),
            kT0 + 5 * kSecond);
  // Newest first, not by name: the stamps are 3, 2 and 1 seconds after kT0, so Inner comes before
  // Mail.
  EXPECT_EQ(Roots(got->Inner),
            (std::vector<std::string>{"/u/Code/app", "/u/Library/Mail/Inner",
                                      "/u/Library/Mail"}));
  // Six indexes were saved, but the older one of /u is not opened.
  EXPECT_EQ(got->open.size(), 5u);
  ASSERT_EQ(got->AllRoots.size(), 5u);
  EXPECT_EQ(got->AllRoots[2].Path, "/u/Code/app");
  EXPECT_EQ(got->OuterRoots.size(), 2u);
  // Only Mail lies in a folder the outer index did not read; Inner lies in
  // Mail, which was merged first.
  EXPECT_EQ(Roots(got->Merged),
            (std::vector<std::string>{"/u", "/v", "/u/Library/Mail"}));
  ASSERT_EQ(got->MergedRoots.size(), 3u);
  EXPECT_EQ(got->MergedRoots[2].Path, "/u/Library/Mail");
  // Two nodes: the root and x. The 3 expected of /u below are the root, Library and Code.
  EXPECT_EQ(got->MergedRoots[2].Index->Len(), 2u);
  Indexes moved = std::move(*got);
  EXPECT_EQ(moved.AllRoots[0].Index->Len(), 3u) << "roots survive a move";
  moved.Close();
}

TEST_F(AgentOut, ThresholdsFollowTheScanIntervalAndHistory) {
  Threshold t = staleAfter();
  EXPECT_TRUE(t.ok);
  EXPECT_EQ(t.after, nanoseconds(hours(1)) * 3 / 2) << "defaults";
  SetScanEvery("6h");
  t = staleAfter();
  EXPECT_EQ(t.after, nanoseconds(hours(9)));
  // With no recorded scans, the root's threshold is the store-wide one.
  EXPECT_EQ(rootStaleAfter("/r", t), nanoseconds(hours(9)));
  for (double h : {4.0, 1.0, 4.0, 5.0, 4.0}) {
    ASSERT_TRUE(
        history::Append(home_, store::RootKey("/r"),
                        history::testing::MakeRun("full", "50", h * 3600, 10)));
  }
  // The typical duration is 4 h and the interval is two thirds of 9 h, so 4 + 6 = 10 h, which
  // beats 9 h. A mean of the runs (3.6 h) would give 9.6 h instead, so the short run must not pull
  // the figure down.
  EXPECT_EQ(rootStaleAfter("/r", t), nanoseconds(hours(10)));
  SetScanEvery("manual");
  t = staleAfter();
  EXPECT_FALSE(t.ok);
}

// The statistics keys are in mixed case on purpose: dirs, FILES and Errors must all be found.
// Elapsed is in nanoseconds, so 1500000000 reads as 1.5 s.
TEST_F(AgentOut, IndexInfoReadsTheScanStatistics) {
  SetScanEvery("manual");
  const std::string path =
      Save("/r", kT0, {{"a", 1}},
           R"({"Scan": {"dirs": 12, "FILES": 30, "Errors": 2,
                        "Elapsed": 1500000000}})");
  store::Store st{indexDir()};
  auto entries = st.List();
  ASSERT_TRUE(entries);
  auto index = bvx::Index::Open(path);
  ASSERT_TRUE(index);
  const cli::Time now = (*entries)[0].Created + std::chrono::seconds(90);
  nlohmann::json info = indexInfo(*index, now, (*entries)[0]);
  EXPECT_EQ(info["dirs"], 12);
  EXPECT_EQ(info["files"], 30);
  EXPECT_EQ(info["inaccessible_or_failed"], 2);
  EXPECT_EQ(info["scan_s"], 1.5);
  // Manual scans give no threshold, so no age makes the index stale and the limit is null.
  EXPECT_EQ(info["stale"], false);
  EXPECT_TRUE(info["stale_after_s"].is_null());
  EXPECT_EQ(info["created_age_s"], 90);
  EXPECT_EQ(info["root"], "/r");
  EXPECT_EQ(info["path"], path);

  SetScanEvery("1h");
  // The age is now 2 h and 90 s, or 7290 s, past the limit of 1.5 x 3600 = 5400 s.
  info = indexInfo(*index, now + hours(2), (*entries)[0]);
  EXPECT_EQ(info["stale"], true);
  EXPECT_EQ(info["stale_after_s"], 5400.0);
  EXPECT_EQ(info["dirs"], 12);
}

TEST_F(AgentOut, MaxAge) {
  // The message prints the creation time in the local zone, so the zone is pinned, and tzset makes
  // the C library read it again.
  testing::ScopedEnv tz("TZ", "UTC");
  ::tzset();
  testing::ScopedEnv now_env("BREVANE_FAKE_NOW", "2023-11-15T00:13:20Z");
  auto now = cli::clock();
  ASSERT_TRUE(now);
  const cli::Time created{nanoseconds(kT0)};  // two hours before now
  EXPECT_TRUE(checkMaxAge(nanoseconds(0), created, *now));
  // Zero and negative limits both switch the check off.
  EXPECT_TRUE(checkMaxAge(-hours(1), created, *now));
  EXPECT_TRUE(checkMaxAge(hours(2), created, *now)) << "exactly max age";
  // One nanosecond less than the age is enough to fail, and the message keeps that precision.
  Status st = checkMaxAge(hours(2) - nanoseconds(1), created, *now);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().exit_code(), 4);
  EXPECT_EQ(st.error().message(),
            "index from 2023-11-14T22:13:20Z is older than --max-age "
            "1h59m59.999999999s");
}

TEST_F(AgentOut, StoreBytesCountsIndexAndGrowth) {
  EXPECT_EQ(storeBytes(indexDir()), 0u);
  const std::string path = Save("/r", kT0, {{"a", 1}});
  std::filesystem::create_directories(home_ + "/growth/x");
  store::testing::WriteText(home_ + "/growth/x/s.json", std::string(5000, 'x'));
  // Lies beside the two counted folders, so it must not be counted, neither directly nor through
  // the link made next.
  store::testing::WriteText(home_ + "/other.json", std::string(50000, 'x'));
  std::filesystem::create_symlink(home_ + "/other.json",
                                  home_ + "/growth/link");
  struct stat a, b;
  ASSERT_EQ(::stat(path.c_str(), &a), 0);
  ASSERT_EQ(::stat((home_ + "/growth/x/s.json").c_str(), &b), 0);
  // The sum is built from st_blocks, in units of 512 bytes, because the allocated size depends on
  // the file system and differs from the 5000 bytes written.
  EXPECT_EQ(storeBytes(indexDir()),
            static_cast<std::uint64_t>(a.st_blocks + b.st_blocks) * 512);
}

}  // namespace
}  // namespace brevane::covering
