/*
 * Checks the choice of a jump's culprit against real summaries saved in a temporary store. The
 * fixture indexes one root, Save writes a summary of it at a chosen time, and Annotate sends jumps
 * through annotations, so the JSON around the culprit is tested too. The summaries must be saved
 * before Annotate is called, and the clock stands at 12:00 of the test day.
 */
#include "report/forecast_culprit.h"

#include <gtest/gtest.h>

#include "growth/store.h"
#include "report/forecast_series.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::report {
namespace {

using forecast::Jump;
using nlohmann::json;

constexpr std::int64_t kGB = 1'000'000'000;
// 2025-12-06 00:00:00 UTC and hours of that day.
constexpr std::int64_t kDay = 1'764'979'200;
constexpr std::int64_t H(int h, int m = 0) { return kDay + h * 3600 + m * 60; }
growth::Time T(std::int64_t s) { return growth::Time(std::chrono::seconds(s)); }

class CulpritTest : public ::testing::Test {
 protected:
  CulpritTest() {
    // growthRootPaths works from the index entries, so the root needs one; with an empty list of
    // roots no jump gets a culprit.
    store::Store st{tmp_.path() + "/index"};
    auto path = st.NewPath(root_, T(H(11)), {});
    EXPECT_TRUE(path);
    store::testing::WriteIndex(*path, root_, H(11) * 1'000'000'000);
  }
  // A summary of the root with the given children (file id, name, bytes).
  void Save(std::int64_t at,
            std::vector<std::tuple<std::uint64_t, std::string, std::int64_t>>
                children) {
    growth::Summary s;
    s.Root = root_;
    s.Created = T(at);
    std::uint64_t total = 0;
    for (auto& [id, name, bytes] : children) total += bytes;
    // The root's own record carries the sum of its children's bytes.
    s.Records.push_back({1, 100, total, 0, root_, false});
    for (auto& [id, name, bytes] : children) {
      s.Records.push_back(
          {id, 100, static_cast<std::uint64_t>(bytes), 1, name, false});
    }
    Status saved = growth::Save(tmp_.path(), T(H(12)), s);
    ASSERT_TRUE(saved) << saved.error().message();
  }
  // With a cutoff of 0 the jumps of these tests pass the time filter.
  json Annotate(std::vector<Jump> jumps) {
    return annotations(tmp_.path(), jumps, 0, cli::Time(T(H(12))));
  }

  store::testing::TempDir tmp_;
  const std::string root_ = "/data/r";
};

TEST_F(CulpritTest, JumpsNameTheFolderBetweenTheirSummaries) {
  Save(H(9), {{2, "big", 1 * kGB}, {3, "old", 5 * kGB}, {4, "mid", 2 * kGB}});
  Save(H(11), {{2, "big", 31 * kGB}, {4, "mid", 3 * kGB}});
  ASSERT_EQ(growthRootPaths(tmp_.path()), std::vector<std::string>{root_});

  // Between 09:00 and 11:00 big grows by 30 GB and mid by 1 GB, so big wins. The loss of old has
  // the other sign and can't explain a fall of available space.
  const json used = Annotate({{H(10), H(10, 5), 30 * kGB, true}});
  ASSERT_EQ(used.size(), 1u);
  const json& c = used[0]["culprit"];
  ASSERT_TRUE(c.is_object()) << used.dump();
  EXPECT_EQ(c["path"], root_ + "/big");
  EXPECT_EQ(c["kind"], "dir");
  EXPECT_EQ(c["between"], "2025-12-06T09:00:00Z");
  EXPECT_EQ(c["and"], "2025-12-06T11:00:00Z");
  // The clock is at 12:00 and the earlier summary at 09:00, hence three hours.
  EXPECT_EQ(c["between_age_s"], 3 * 3600);

  // Space freed: the largest deletion.
  const json freed = Annotate({{H(10), H(10, 5), -5 * kGB, true}});
  EXPECT_EQ(freed[0]["culprit"]["kind"], "deleted");
  EXPECT_EQ(freed[0]["culprit"]["path"], root_ + "/old");
}

TEST_F(CulpritTest, SummariesMustBracketTheWholeJump) {
  Save(H(9), {{2, "big", 1 * kGB}});
  Save(H(10, 3), {{2, "big", 11 * kGB}});
  Save(H(11), {{2, "big", 31 * kGB}});
  // The summaries around 10:05 are those of 10:03 and 11:00. The jump starts at 10:00, before the
  // earlier one, so the pair misses part of it and is refused although big grew by 20 GB between
  // them.
  const json a = Annotate({{H(10), H(10, 5), 30 * kGB, true}});
  ASSERT_EQ(a.size(), 1u);
  EXPECT_TRUE(a[0]["culprit"].is_null());
  // Outside every pair of summaries: no culprit either.
  EXPECT_TRUE(Annotate({{H(11, 30), H(11, 35), 30 * kGB, true}})[0]["culprit"]
                  .is_null());
}

}  // namespace
}  // namespace brevane::report
