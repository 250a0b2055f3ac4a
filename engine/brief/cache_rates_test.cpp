/*
 * Checks the daily rates against small index trees written to a temporary folder and growth
 * reports built by hand. The first test runs a table of cases over one index, asking perDay for
 * the rate and then setCacheRates for what a win would show. The second sets up nested roots with
 * several comparisons and checks which one is used. The indexes hold the current size of the
 * cache, the base records its earlier size, and the gap between their times sets the scale.
 */
#include "brief/cache_rates.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "files/temp_dir_for_test.h"
#include "report/test_tree.h"

namespace brevane::brief {
namespace {

using report::testing::OpenIndex;
using report::testing::TDir;
using report::testing::WriteTree;
using std::chrono::hours;
using std::chrono::minutes;

constexpr std::uint64_t kGiB = 1ull << 30;
constexpr std::uint64_t kCacheNow = 40 * kGiB;
// WriteTree numbers its folders 1000 + position.
constexpr std::uint64_t kCacheID = 1002;

// One row of the table. The defaults describe a cache under a compared root with summaries a day
// apart, so a row names only what differs, and its rate equals the plain size difference unless it
// changes the span.
struct Case {
  const char* name;
  std::string path;
  std::string kind = "cache";
  std::chrono::nanoseconds span = hours(24);
  // The cache's size in the base; none: the base has no record of it.
  std::optional<std::uint64_t> base_alloc;
  // Marks the cache's base record as unsure, which must suppress the rate even though both sizes
  // are known.
  bool base_unsure = false;
  bool compared = true;  // the root has a comparison in the report
  // What perDay returns; left empty, the case expects no rate at all.
  std::optional<std::int64_t> want_rate;
  // What setCacheRates leaves in the win. It stays 0 when there is no rate, when the rate is not
  // above the limit, or when the win is not a cache.
  std::int64_t want_listed = 0;
};

TEST(CacheRates, RatesFromTheGrowthReport) {
  files::testing::TempDir dir;
  // The second number of a folder is its parent's position, so Caches (position 2) lies in Library
  // (position 1), and Library in the root. The blob gives the cache its current 40 GiB.
  const auto built = WriteTree(dir.path(), "h.bvx", "/h",
                               {TDir{"/h"}, TDir{"Library", 0},
                                TDir{"Caches", 1, 0, {{"blob", kCacheNow}}}});
  const bvx::Index index = OpenIndex(built.path);
  const std::vector<report::Root> roots{{&index, "/h", 0}};
  const std::string cache = "/h/Library/Caches";
  const auto ten = static_cast<std::int64_t>(10 * kGiB);
  const auto twelve = static_cast<std::int64_t>(12 * kGiB);

  // Sizes are chosen so the arithmetic is exact: 6 GiB in 12 hours is 12 GiB a day, over the
  // limit, while 10 GiB in 24 hours sits right on it. Without a base record the expected growth is
  // the current size less 16 MiB, doubled for the half-day span. The worktree row still expects a
  // rate from perDay, because the kind is checked only in setCacheRates.
  const std::vector<Case> cases = {
      {.name = "grew 6 GiB in 12 hours",
       .path = cache,
       .span = hours(12),
       .base_alloc = kCacheNow - 6 * kGiB,
       .want_rate = twelve,
       .want_listed = twelve},
      {.name = "exactly 10 GiB in a day is not fast",
       .path = cache,
       .base_alloc = kCacheNow - 10 * kGiB,
       .want_rate = ten},
      {.name = "base under an hour older",
       .path = cache,
       .span = minutes(59),
       .base_alloc = kCacheNow - 6 * kGiB},
      {.name = "shrinking cache",
       .path = cache,
       .base_alloc = kCacheNow + 30 * kGiB,
       .want_rate = -static_cast<std::int64_t>(30 * kGiB)},
      {.name = "unsure delta",
       .path = cache,
       .span = hours(12),
       .base_alloc = kCacheNow - 6 * kGiB,
       .base_unsure = true},
      {.name = "folder missing from its index",
       .path = "/h/Library/Gone",
       .base_alloc = kCacheNow - 6 * kGiB},
      {.name = "root without a comparison",
       .path = cache,
       .base_alloc = kCacheNow - 20 * kGiB,
       .compared = false},
      {.name = "path in no indexed root",
       .path = "/elsewhere/Caches",
       .base_alloc = kCacheNow - 20 * kGiB},
      {.name = "older than the base without a record: approximate, used",
       .path = cache,
       .span = hours(12),
       .want_rate = 2 * static_cast<std::int64_t>(kCacheNow - (16u << 20)),
       .want_listed = 2 * static_cast<std::int64_t>(kCacheNow - (16u << 20))},
      {.name = "only caches get a rate",
       .path = cache,
       .kind = "worktree",
       .span = hours(12),
       .base_alloc = kCacheNow - 6 * kGiB,
       .want_rate = twelve},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const growth::Time created{std::chrono::seconds(1'765'000'000)};
    report::RootGrowth g;
    // Naming another root leaves the report non-empty but without an entry for "/h", so the search
    // has to compare names to pass.
    g.Root = c.compared ? "/h" : "/other";
    g.Now.Root = g.Base.Root = g.Root;
    g.Now.Created = created;
    g.Base.Created = created - c.span;
    g.Base.Records.push_back({.FileID = 1000, .Alloc = kCacheNow});
    // Without this record the base holds only the root folder, 1000.
    if (c.base_alloc) {
      g.Base.Records.push_back({.FileID = kCacheID,
                                .Alloc = *c.base_alloc,
                                .Parent = 1000,
                                .Name = "Caches",
                                .Unsure = c.base_unsure});
    }
    report::GrowthReport rep;
    rep.Roots.push_back(std::move(g));
    // A new object for each case is required: it keeps the base it built for "/h", so a shared one
    // would answer later cases from the first case's records. It also refers to rep, which ends
    // with the loop body.
    cacheRates rates(roots, rep);
    EXPECT_EQ(rates.perDay(c.path), c.want_rate);

    std::vector<report::Win> wins{{.Path = c.path, .Kind = c.kind}};
    setCacheRates(wins, rates);
    EXPECT_EQ(wins[0].GrowthPerDay, c.want_listed);
  }
}

// The covering root is the longest one holding the path, and its last
// comparison in the report counts.
TEST(CacheRates, NestedRootAndLastComparisonWin) {
  files::testing::TempDir dir;
  const auto outer = WriteTree(dir.path(), "h.bvx", "/h",
                               {TDir{"/h"}, TDir{"Library", 0},
                                TDir{"Caches", 1, 0, {{"blob", kCacheNow}}}});
  const auto inner = WriteTree(
      dir.path(), "lib.bvx", "/h/Library",
      {TDir{"/h/Library"}, TDir{"Caches", 0, 0, {{"blob", kCacheNow}}}});
  const bvx::Index outer_ix = OpenIndex(outer.path);
  const bvx::Index inner_ix = OpenIndex(inner.path);
  const std::vector<report::Root> roots{{&outer_ix, "/h", 0},
                                        {&inner_ix, "/h/Library", 0}};
  const growth::Time created{std::chrono::seconds(1'765'000'000)};
  // The summaries are always 24 hours apart, so the rate equals the bytes grown and can be read
  // straight from the base size.
  auto comparison = [&](std::string root, std::uint64_t id,
                        std::uint64_t base_alloc) {
    report::RootGrowth g;
    g.Root = root;
    g.Now.Created = created;
    g.Base.Created = created - hours(24);
    g.Base.Records.push_back({.FileID = id, .Alloc = base_alloc});
    return g;
  };
  report::GrowthReport rep;
  // In the nested index the cache is the second folder (1001).
  rep.Roots.push_back(comparison("/h", kCacheID, kCacheNow - 20 * kGiB));
  // Each comparison would give a different rate: 20 GiB through the outer root, 11 GiB from the
  // first nested entry and 15 GiB from the last. The result thus shows which root and which entry
  // were used.
  rep.Roots.push_back(comparison("/h/Library", 1001, kCacheNow - 11 * kGiB));
  rep.Roots.push_back(comparison("/h/Library", 1001, kCacheNow - 15 * kGiB));
  cacheRates rates(roots, rep);
  EXPECT_EQ(rates.perDay("/h/Library/Caches"),
            static_cast<std::int64_t>(15 * kGiB));
}

}  // namespace
}  // namespace brevane::brief
