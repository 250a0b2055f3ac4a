// Growth of tree nodes against another saved index or a time.
#include "serve/growth.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "growth/from_index.h"
#include "growth/store.h"
#include "growth/summary_writer.h"
#include "serve/serve_test_util.h"
#include "serve/stops.h"

namespace brevane::serve {
namespace {

using nlohmann::json;
using testing::Folder;
using testing::kT0;
using testing::ServeTest;

constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::int64_t kHour = 3'600'000'000'000;

class GrowthTest : public ServeTest {
 protected:
  // Saves an index and, as a scan does, its growth summary.
  std::string SaveWithSummary(std::int64_t created,
                              const std::vector<Folder>& folders,
                              const std::string& root = "") {
    const std::string path = Save(created, folders, root);
    auto ix = bvx::Index::Open(path);
    EXPECT_TRUE(ix);
    auto s = growth::FromIndex(*ix);
    (void)ix->Close();
    EXPECT_TRUE(s);
    EXPECT_TRUE(growth::Write(growth::pathFor(home_, s->Root, s->Created), *s));
    return path;
  }
  json Tree(json extra) {
    extra["op"] = "tree";
    extra["root"] = root_;
    extra["min_fraction"] = 0;
    return Ask(extra);
  }
  static const json* Child(const json& node, const std::string& name) {
    for (const json& c : node["children"]) {
      if (c["name"] == name) return &c;
    }
    return nullptr;
  }
};

TEST_F(GrowthTest, AgainstThePreviousIndex) {
  // One saved index: no older one to compare with, whichever is shown.
  const std::string first = SaveWithSummary(kT0, {{"big", 64 * kMiB}});
  for (json req : {json{{"base", "previous"}},
                   json{{"base", "previous"}, {"generation", 0}}}) {
    json r = Tree(req);
    ASSERT_EQ(r["ok"], true) << r.dump();
    EXPECT_TRUE(r["growth_base"].is_null());
    EXPECT_EQ(r["growth_error"],
              "no older saved index of this root (needs a second saved scan)");
    EXPECT_FALSE(r["node"].contains("growth"));
  }

  const std::string second =
      SaveWithSummary(kT0 + kHour, {{"big", 96 * kMiB}, {"new", 20 * kMiB}});
  json r = Tree({{"base", "previous"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["growth_base"], (json{{"at", "2023-11-14T22:13:20Z"},
                                    {"fallback", false},
                                    {"index", first}}));
  const json* big = Child(r["node"], "big");
  ASSERT_NE(big, nullptr) << r.dump();
  EXPECT_EQ((*big)["growth"], 32 * kMiB);
  EXPECT_EQ((*big)["growth_approx"], false);
  EXPECT_EQ(r["node"]["growth"], 52 * kMiB);

  // The older generation has no older one.
  r = Tree({{"base", "previous"}, {"generation", 1}});
  EXPECT_TRUE(r["growth_error"].is_string()) << r.dump();

  // base_index wins over base; an index of another root fails the request.
  r = Tree({{"base", "24h"}, {"base_index", first}});
  EXPECT_EQ(r["growth_base"]["index"], first) << r.dump();
  const std::string other_root = dir_.path() + "/other";
  std::filesystem::create_directories(other_root);
  const std::string other = Save(kT0, {}, other_root);
  EXPECT_EQ(ErrorOf({{"op", "tree"}, {"root", root_}, {"base_index", other}}),
            "base_index is of " + other_root + ", not " + root_);
}

TEST_F(GrowthTest, AgainstATime) {
  SaveWithSummary(kT0, {{"big", 64 * kMiB}});
  // Right after the first scan the only summary is the index's own.
  json r = Tree({{"base", "24h"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["growth_error"],
            "no summary older than this index (needs a second saved scan)");

  SaveWithSummary(kT0 + 2 * kHour, {{"big", 80 * kMiB}});
  // Every summary is newer than a day before now: the oldest, as fallback.
  ::setenv("BREVANE_FAKE_NOW", "2023-11-15T00:13:20Z", 1);
  r = Tree({{"base", "24h"}});
  ::unsetenv("BREVANE_FAKE_NOW");
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["growth_base"],
            (json{{"at", "2023-11-14T22:13:20Z"}, {"fallback", true}}));
  EXPECT_EQ((*Child(r["node"], "big"))["growth"], 16 * kMiB);
  // A stop's time names its summary exactly and is written back as a stop.
  r = Tree({{"base", stopTime(cli::Time(std::chrono::nanoseconds(kT0)))}});
  EXPECT_EQ(r["growth_base"],
            (json{{"at", "2023-11-14T22:13:20Z"}, {"fallback", false}}));

  EXPECT_EQ(ErrorOf({{"op", "tree"}, {"root", root_}, {"base", "tomorrow"}}),
            "bad base \"tomorrow\" (1h, 24h, 7d or a duration)");
  // A root without summaries shows no growth and says why.
  const std::string bare = dir_.path() + "/bare";
  std::filesystem::create_directories(bare);
  Save(kT0, {}, bare);
  r = Ask({{"op", "tree"}, {"root", bare}, {"base", "7d"}});
  EXPECT_EQ(r["growth_error"], "no growth summary for this root yet");
}

TEST_F(GrowthTest, ACachedComparisonOutlivesItsIndexes) {
  SaveWithSummary(kT0, {{"big", 64 * kMiB}});
  SaveWithSummary(kT0 + kHour, {{"big", 96 * kMiB}});
  json r = Tree({{"base", "previous"}});
  ASSERT_EQ(r["ok"], true) << r.dump();
  std::shared_ptr<const GrowthLookup> held = server_.cmp().lookup;
  ASSERT_NE(held, nullptr);
  // The same pair again: the cached comparison.
  Tree({{"base", "previous"}});
  EXPECT_EQ(server_.cmp().lookup, held);
  // Closing an index of the pair clears the cache; a reply still holding
  // the comparison keeps a valid one.
  for (std::uint32_t id : server_.openIDs()) server_.closeIndex(id);
  EXPECT_EQ(server_.cmp().lookup, nullptr);
  const json* big = Child(r["node"], "big");
  ASSERT_NE(big, nullptr);
  auto g = held->deltaKey((*big)["fid"], (*big)["crtime"], 96 * kMiB, false);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->bytes, 32 * kMiB);
}

}  // namespace
}  // namespace brevane::serve
