#include "serve/latest_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "store/test_index.h"

namespace brevane::serve {
namespace {

using namespace std::chrono_literals;

// Changes a folder as the store does, by renaming a file into it, after
// the file system's clock has moved on from the folder's last change.
void RenameInto(const std::string& dir, const std::string& name) {
  std::this_thread::sleep_for(50ms);
  const std::string tmp = dir + "/.pending";
  std::ofstream(tmp) << "x";
  std::filesystem::rename(tmp, dir + "/" + name);
}

TEST(LatestCache, ARootIsForgottenOnceItsFolderChanges) {
  store::testing::TempDir tmp;
  const std::string dir = tmp.path() + "/key";
  std::filesystem::create_directories(dir);
  LatestCache cache{0ns};
  const std::vector<std::int64_t> before{LatestCache::FolderStamp(dir), 0};
  ASSERT_NE(before[0], 0);
  cache.Remember("/r", before, dir + "/1.bvx");
  EXPECT_EQ(cache.Find("/r", before), dir + "/1.bvx");
  EXPECT_EQ(cache.Find("/other", before), std::nullopt);

  RenameInto(dir, "2.bvx");
  const std::vector<std::int64_t> after{LatestCache::FolderStamp(dir), 0};
  EXPECT_NE(after, before);
  EXPECT_EQ(cache.Find("/r", after), std::nullopt);
  // A root folder appearing in another volume changes the stamps too.
  EXPECT_EQ(cache.Find("/r", {before[0], 7}), std::nullopt);
}

TEST(LatestCache, AFolderChangedJustNowIsNotTrusted) {
  store::testing::TempDir tmp;
  // A window far wider than any stall between making the folder and
  // remembering it: the default 2 s could pass on a loaded machine.
  LatestCache cache{std::chrono::minutes(1)};
  const std::vector<std::int64_t> fresh{LatestCache::FolderStamp(tmp.path())};
  cache.Remember("/r", fresh, "/x.bvx");
  EXPECT_EQ(cache.Find("/r", fresh), std::nullopt);
  EXPECT_EQ(LatestCache::FolderStamp(tmp.path() + "/missing"), 0);
}

TEST(LatestCache, VolumesAreListedAgainWhenTheIndexFolderChanges) {
  store::testing::TempDir tmp;
  std::filesystem::create_directories(tmp.path() + "/a");
  LatestCache cache{0ns};
  auto first = cache.Volumes(tmp.path());
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, std::vector<std::string>{"a"});
  cache.Remember("/r", {LatestCache::FolderStamp(tmp.path() + "/a")}, "/x");

  std::this_thread::sleep_for(50ms);
  std::filesystem::create_directories(tmp.path() + "/b");
  auto second = cache.Volumes(tmp.path());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->size(), 2u);
  // Stamps are one per volume: what was remembered under one volume goes.
  EXPECT_EQ(cache.Find("/r", {LatestCache::FolderStamp(tmp.path() + "/a")}),
            std::nullopt);
  EXPECT_FALSE(cache.Volumes(tmp.path() + "/missing"));
}

TEST(LatestCache, AVolumeFolderIsListedAgainWhenARootFolderEntersIt) {
  store::testing::TempDir tmp;
  std::filesystem::create_directories(tmp.path() + "/vol");
  LatestCache cache{0ns};
  ASSERT_TRUE(cache.Volumes(tmp.path()));
  EXPECT_FALSE(cache.MayHold(0, "key"));
  std::this_thread::sleep_for(50ms);
  std::filesystem::create_directories(tmp.path() + "/vol/key");
  ASSERT_TRUE(cache.Volumes(tmp.path()));
  EXPECT_TRUE(cache.MayHold(0, "key"));
  EXPECT_TRUE(cache.MayHold(5, "key")) << "a volume it never listed";
}

}  // namespace
}  // namespace brevane::serve
