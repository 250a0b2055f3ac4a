/*
 * Checks the pattern sums and the named lookups of wumps.h against small index files written into
 * a temporary folder. The pattern test feeds hand-written statistics JSON to two roots and
 * compares totals and ranking, then tries a broken top id. The named tests share a fixture with
 * its own home folder, so the same paths can be answered by one index, by a deeper one or by the
 * disk.
 */
#include "report/wumps.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "report/test_tree.h"

namespace brevane::report {
namespace {

using store::testing::TempDir;
using testing::OpenIndex;
using testing::TDir;
using testing::WriteTree;

std::string Stats(const std::string& wumps) {
  return R"({"scan":{"Errors":0},"wumps":)" + wumps + "}";
}

TEST(PatternWumpsTest, SumsRootsAndKeepsLargestFolders) {
  TempDir tmp;
  // Each row names its folder, the row number of its parent and its size; the numbers in "top" are
  // row numbers too, so 1 is n1 and 2 is n2.
  auto a = WriteTree(
      tmp.path(), "a.bvx", "/a", {{"/a"}, {"n1", 0, 5000}, {"n2", 0, 3000}},
      Stats(R"({"node_modules":{"count":2,"attributed":8000,"naive":8100,)"
            R"("exclusive":7000,"top":[1,2]},)"
            R"("git_repos":{"count":1,"attributed":5000,"naive":5000,)"
            R"("exclusive":5000,"top":[1]}})"));
  auto b = WriteTree(
      tmp.path(), "b.bvx", "/b", {{"/b"}, {"m1", 0, 4000}, {"m2", 0, 3000}},
      Stats(R"({"node_modules":{"count":1,"attributed":7000,"naive":7000,)"
            R"("exclusive":1000,"top":[2,1]}})"));
  bvx::Index ia = OpenIndex(a.path), ib = OpenIndex(b.path);
  std::vector<Root> roots{{&ia, "/a", 0}, {&ib, "/b", 0}};
  auto got = PatternWumps(roots);
  ASSERT_TRUE(got) << got.error().message();
  ASSERT_EQ(got->size(), 2u);
  const WumpPattern& nm = got->at("node_modules");
  EXPECT_EQ(nm.Count, 3u);
  // 8000 + 7000; the naive sum below is 8100 + 7000 and the exclusive one 7000 + 1000.
  EXPECT_EQ(nm.Attributed, 15000u);
  EXPECT_EQ(nm.Naive, 15100u);
  EXPECT_EQ(nm.Exclusive, 8000u);
  std::vector<std::string> paths;
  for (const WumpDir& d : nm.Top) paths.push_back(d.Path);
  // Sizes run 5000, 4000, 3000, 3000; the tie between /a/n2 and /b/m2 goes to the smaller path.
  // The second root gives its top as 2, 1, so the order within a root's list does not matter.
  EXPECT_EQ(paths,
            (std::vector<std::string>{"/a/n1", "/b/m1", "/a/n2", "/b/m2"}));
  EXPECT_EQ(nm.Top[0].Attributed, 5000u);
  EXPECT_EQ(got->at("git_repos").Top.size(), 1u);

  // Row 7 does not exist in a tree with a single row, so the lookup of that record must fail the
  // whole call instead of being skipped.
  auto bad = WriteTree(tmp.path(), "c.bvx", "/c", {{"/c"}},
                       Stats(R"({"git_repos":{"count":1,"attributed":0,)"
                             R"("naive":0,"exclusive":0,"top":[7]}})"));
  bvx::Index ic = OpenIndex(bad.path);
  std::vector<Root> broken{{&ic, "/c", 0}};
  EXPECT_FALSE(PatternWumps(broken));
  EXPECT_TRUE(PatternWumps({})->empty());
}

class NamedWumpsTest : public ::testing::Test {
 protected:
  // Only .ollama and Documents/x are created below home_, so a probe of another location there
  // finds nothing. The old HOME is saved before it is overwritten, for TearDown to restore.
  void SetUp() override {
    home_ = tmp_.path() + "/home";
    std::filesystem::create_directories(home_ + "/.ollama");
    std::filesystem::create_directories(home_ + "/Documents/x");
    const char* old = std::getenv("HOME");
    if (old != nullptr) old_home_ = old;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (old_home_) {
      ::setenv("HOME", old_home_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // The result refers into list, so list must outlive it and must not be empty: a missing name
  // records a failure and returns the first entry.
  const NamedWump& Find(const std::vector<NamedWump>& list,
                        const std::string& name) {
    for (const NamedWump& w : list) {
      if (w.Name == name) return w;
    }
    ADD_FAILURE() << name;
    return list.front();
  }

  TempDir tmp_;
  std::string home_;
  std::optional<std::string> old_home_;
};

TEST_F(NamedWumpsTest, DefaultPaths) {
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  auto paths = DefaultNamedPaths("/h", "", "");
  std::map<std::string, std::string> by_name;
  for (const NamedPath& p : paths) by_name[p.Name] = p.Path;
  EXPECT_EQ(by_name, (std::map<std::string, std::string>{
                         {"go_build_cache", "/h/.cache/go-build"},
                         {"go_mod_cache", "/h/go/pkg/mod"},
                         {"npm_cache", "/h/.npm"},
                         {"pnpm_store_xdg", "/h/.local/share/pnpm/store"},
                         {"yarn_cache", "/h/.cache/yarn"},
                         {"bun_cache", "/h/.bun/install/cache"},
                         {"library_caches", "/h/.cache"},
                         {"docker_data", "/var/lib/docker"},
                         {"docker_rootless", "/h/.local/share/docker"},
                         {"ollama", "/h/.ollama"},
                         {"ollama_service", "/usr/share/ollama/.ollama"}}));
  // The XDG folders where set to absolute paths; other values are ignored.
  ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
  ::setenv("XDG_DATA_HOME", "relative", 1);
  auto xdg = DefaultNamedPaths("/h", "", "");
  ::unsetenv("XDG_CACHE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  // The positions rely on the fixed order of the list: 0 is go_build_cache, 6 library_caches, 8
  // docker_rootless. The relative XDG_DATA_HOME leaves the last at its default.
  EXPECT_EQ(xdg[0].Path, "/x/cache/go-build");
  EXPECT_EQ(xdg[6].Path, "/x/cache");
  EXPECT_EQ(xdg[8].Path, "/h/.local/share/docker");
  auto cached = DefaultNamedPaths("/h", "/c/go-build", "/c/mod");
  EXPECT_EQ(cached[0].Path, "/c/go-build");
  EXPECT_EQ(cached[1].Path, "/c/mod");
  for (const NamedPath& p : paths) {
    EXPECT_TRUE(knownWumpLabels().contains(p.Name)) << p.Name;
  }
}

TEST_F(NamedWumpsTest, StatesFromIndexesAndDisk) {
  // Rows count from 0, so yarn, with parent 2, lies in .cache, and CloudStorage, with parent 4, in
  // Library.
  auto home =
      WriteTree(tmp_.path(), "h.bvx", home_,
                {{home_},
                 {".npm", 0, 9000},
                 {".cache", 0, 500, {}, 0, 0, bvx::kFlagInaccessible},
                 {"yarn", 2, 50},
                 {"Library", 0, 100},
                 {"CloudStorage", 4, 10, {}, 0, 0, bvx::kFlagExcluded}});
  auto lib = WriteTree(tmp_.path(), "l.bvx", home_ + "/.cache",
                       {{home_ + "/.cache"}, {"yarn", 0, 700}});
  bvx::Index ih = OpenIndex(home.path), il = OpenIndex(lib.path);
  const std::vector<NamedPath> paths = [&] {
    auto p = DefaultNamedPaths(home_, "", "");
    // The index holds the parent but not x itself, so the lookup falls through to the disk step,
    // which must stop at the protection check. The folder is not created on disk, so a probe would
    // report "absent".
    p.push_back({"in_cloud", home_ + "/Library/CloudStorage/x"});
    return p;
  }();

  std::vector<Root> only_home{{&ih, home_, 0}};
  auto got = NamedWumps(only_home, paths);
  ASSERT_EQ(got.size(), paths.size());
  const NamedWump& npm = Find(got, "npm_cache");
  EXPECT_EQ(npm.State, "indexed");
  EXPECT_EQ(npm.Index, home_);
  EXPECT_EQ(npm.Attributed, 9000u);
  const NamedWump& caches = Find(got, "library_caches");
  EXPECT_EQ(caches.State, "inaccessible");
  EXPECT_EQ(caches.Reason, "not readable when indexed");
  EXPECT_EQ(caches.Index, home_);
  EXPECT_FALSE(caches.Attributed);
  // Below an unreadable folder the index still has the record it saw.
  EXPECT_EQ(Find(got, "yarn_cache").State, "indexed");
  // Missing from the index: probed on disk.
  EXPECT_EQ(Find(got, "ollama").State, "not_indexed");
  EXPECT_EQ(Find(got, "ollama").Reason, "exists but no index covers it");
  EXPECT_EQ(Find(got, "bun_cache").State, "absent");
  EXPECT_TRUE(Find(got, "bun_cache").Reason.empty());
  EXPECT_EQ(Find(got, "in_cloud").State, "not_indexed");
  EXPECT_EQ(Find(got, "in_cloud").Reason,
            "protected location; not probed outside an index");

  // The deeper index answers.
  std::vector<Root> both{{&ih, home_, 0}, {&il, home_ + "/.cache", 0}};
  const auto answered = NamedWumps(both, paths);
  const NamedWump& deeper = Find(answered, "yarn_cache");
  EXPECT_EQ(deeper.State, "indexed");
  EXPECT_EQ(deeper.Index, home_ + "/.cache");
  // 700 comes from the .cache index; the home index would have answered 50.
  EXPECT_EQ(deeper.Attributed, 700u);

  // No index at all: every location is probed.
  auto none = NamedWumps({}, paths);
  // npm exists only in the home index, not on disk; .ollama is a real folder, so it is found, but
  // without an index to size it.
  EXPECT_EQ(Find(none, "npm_cache").State, "absent");
  EXPECT_EQ(Find(none, "ollama").State, "not_indexed");
}

}  // namespace
}  // namespace brevane::report
