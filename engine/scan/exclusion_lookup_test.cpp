#include "scan/exclusion_lookup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "files/temp_dir_for_test.h"
#include "scan/bounded.h"

namespace brevane::scan {
namespace {

using namespace std::chrono_literals;

devIno identityOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return devIno{static_cast<std::uint64_t>(st.st_dev),
                static_cast<std::uint64_t>(st.st_ino)};
}

TEST(ExclusionLookupTest, EachFolderGetsItsIdentityOrNone) {
  files::testing::TempDir tmp;
  const std::string dir = tmp.path() + "/dir";
  const std::string file = tmp.path() + "/file";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::ofstream(file) << "x";
  const std::string missing = tmp.path() + "/missing";

  auto ids = LookUpExclusions({dir, file, missing, tmp.path()}, 5s);
  ASSERT_EQ(ids.size(), 4u);
  for (const auto& id : ids) ASSERT_TRUE(id) << id.error().message();
  EXPECT_EQ(*ids[0], identityOf(dir));
  EXPECT_EQ(ids[1]->ino, 0u);  // not a folder: nothing to leave out
  EXPECT_EQ(ids[2]->ino, 0u);
  EXPECT_EQ(*ids[3], identityOf(tmp.path()));
  EXPECT_TRUE(LookUpExclusions({}, 5s).empty());
}

// One folder on a mount that never answers: it alone is reported as not
// answering; the folders before it keep what the batch found and those
// after it are looked up on their own.
TEST(ExclusionLookupTest, HungFolderDoesNotHideTheOthers) {
  files::testing::TempDir tmp;
  const std::string a = tmp.path() + "/a";
  const std::string b = tmp.path() + "/b";
  ASSERT_EQ(mkdir(a.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(b.c_str(), 0755), 0);
  const std::string gone = "/mnt/gone";
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto hang = [release, gone](const std::string& path) {
    if (path != gone) return;
    while (!release->load()) std::this_thread::sleep_for(1ms);
  };

  auto ids = LookUpExclusions({a, gone, b}, 50ms, hang);
  release->store(true);  // the mount answers at last
  ASSERT_EQ(ids.size(), 3u);
  ASSERT_TRUE(ids[0]);
  EXPECT_EQ(*ids[0], identityOf(a));
  ASSERT_FALSE(ids[1]);
  EXPECT_TRUE(ids[1].error().Is(ErrNoAnswer()));
  EXPECT_EQ(ids[1].error().message(),
            "excluded folder /mnt/gone: no answer for 50ms");
  ASSERT_TRUE(ids[2]) << ids[2].error().message();
  EXPECT_EQ(*ids[2], identityOf(b));
}

}  // namespace
}  // namespace brevane::scan
