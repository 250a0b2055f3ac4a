/*
 * Checks which saved index answers for a path, how the path splits into names below the root, and
 * the exact errors when nothing answers. Indexes get stamps one second apart, so the newest is
 * never in doubt, and the listing search and the ancestor walk are run side by side on the same
 * store.
 */
#include "covering/lookup.h"

#include <time.h>

#include "covering/test_store.h"
#include "gtest/gtest.h"

namespace brevane::covering {
namespace {

using testing::kSecond;
using testing::kT0;

class Lookup : public testing::StoreFixture {};

TEST_F(Lookup, NewestCoveringIndexWins) {
  const std::string home = Save("/Users/a", kT0, {{"Code/x", 1}});
  const std::string code = Save("/Users/a/Code", kT0 + kSecond, {{"x", 1}});
  // The cases cover a nested root that is newer, the root itself, doubled and trailing slashes, a
  // sibling that only shares the leading text (/Users/ab), and a parent above every root.
  struct Case {
    std::string path;
    std::string want;  // empty: nothing covers
    std::vector<std::string> components;
  } cases[] = {
      {"/Users/a/Code/x", code, {"x"}},
      {"/Users/a/Code", code, {}},
      {"/Users/a//Docs/", home, {"Docs"}},
      {"/Users/ab", "", {}},
      {"/Users", "", {}},
  };
  // The server's walk up the path's ancestors gives the listing's answer.
  auto both = [this](const std::string& path) {
    auto listed = covering(indexDir(), path);
    // Saying that no file is known to be open leaves the store to check each index itself.
    auto walked = newestCovering(store::Store{indexDir()}, path,
                                 [](const std::string&) { return false; });
    EXPECT_TRUE(listed && walked) << path;
    if (listed && walked) {
      EXPECT_EQ(walked->found, listed->found) << path;
      EXPECT_EQ(walked->entry.Path, listed->entry.Path) << path;
      EXPECT_EQ(walked->entry.Root, listed->entry.Root) << path;
      EXPECT_EQ(walked->components, listed->components) << path;
    }
    return listed;
  };
  for (const Case& c : cases) {
    auto got = both(c.path);
    ASSERT_TRUE(got) << c.path;
    EXPECT_EQ(got->found, !c.want.empty()) << c.path;
    if (!got->found) continue;
    EXPECT_EQ(got->entry.Path, c.want) << c.path;
    EXPECT_EQ(got->components, c.components) << c.path;
  }
  // A newer index of the outer root answers for the nested one's paths.
  const std::string newer =
      Save("/Users/a", kT0 + 2 * kSecond, {{"Code/x", 1}});
  // Now the outer root wins although /Users/a/Code is deeper: age decides, not depth.
  auto got = both("/Users/a/Code/x");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->entry.Path, newer);
}

TEST_F(Lookup, SlashCoversEveryPath) {
  Save("/", kT0, {{"etc/x", 1}});
  auto got = covering(indexDir(), "/etc/x");
  ASSERT_TRUE(got);
  ASSERT_TRUE(got->found);
  EXPECT_EQ(got->components, (std::vector<std::string>{"etc", "x"}));
  auto at = coveringIndex(indexDir(), "/etc/x");
  ASSERT_TRUE(at) << at.error().message();
  // Node 0 is the root and 1 is etc, so x is 2.
  EXPECT_EQ(at->node, 2u);
  (void)at->index.Close();
}

TEST_F(Lookup, MissingPathsExitWithThree) {
  // Nothing exists at this path, so the hint names it unchanged.
  auto none = coveringIndex(indexDir(), "/nowhere");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().exit_code(), 3);
  EXPECT_EQ(none.error().message(),
            "no index for /nowhere (run: brevane scan /nowhere)");

  // The creation time in the message is local, so the zone must be fixed before the text is
  // compared.
  testing::ScopedEnv tz("TZ", "UTC");
  ::tzset();
  Save("/data", kT0, {{"a", 1}});
  store::Entry entry;
  auto missing = coveringIndex(indexDir(), "/data/b", &entry);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().exit_code(), 3);
  EXPECT_EQ(missing.error().message(),
            "/data/b is not in the index of /data (created "
            "2023-11-14T22:13:20Z); rescan it");
  // The entry is filled in although the call failed.
  EXPECT_EQ(entry.Root, "/data");
}

// Empty input and bare slashes give no names, while a space inside a name is kept.
TEST(PathComponents, KeepsOnlyNonEmptyNames) {
  const struct {
    std::string_view rest;
    std::vector<std::string> want;
  } cases[] = {
      {"", {}},
      {"/", {}},
      {"a", {"a"}},
      {"/a/b", {"a", "b"}},
      {"a//b/", {"a", "b"}},
      {"//x y//", {"x y"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathComponents(c.rest), c.want) << c.rest;
  }
}

}  // namespace
}  // namespace brevane::covering
