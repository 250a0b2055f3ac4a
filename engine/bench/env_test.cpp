/*
 * Checks the process filter and the refusal text on fixed lines, then runs CaptureEnv on a real
 * temporary folder with a substituted process list. The scan and the volume lookup there are the
 * real ones, so the test needs a working file system.
 */
#include "bench/env.h"

#include "files/temp_dir_for_test.h"
#include "gtest/gtest.h"

namespace brevane::bench {
namespace {

using files::testing::TempDir;
using files::testing::WriteText;

TEST(Competing, ScannersIndexersAndBuildsButNotOurOwn) {
  const std::vector<std::string> lines = {
      "12 /usr/bin/du -s /home",
      "13 /usr/bin/gdu -n -p /",
      "14 /usr/libexec/tracker-miner-fs-3",
      "15 /usr/bin/baloo_file",
      "16 cmake --build build -j6",
      "17 /usr/bin/bash",
      "18 /usr/bin/brevane scan --no-save /x",
      "19 ncdu -x /  ",
      "20 /usr/bin/dus -s",
      "21 /usr/bin/bfs / -name x",
  };
  const std::vector<std::string> want = {
      "12 /usr/bin/du -s /home",
      "13 /usr/bin/gdu -n -p /",
      "14 /usr/libexec/tracker-miner-fs-3",
      "15 /usr/bin/baloo_file",
      "16 cmake --build build -j6",
      "19 ncdu -x /",
      "21 /usr/bin/bfs / -name x",
  };
  EXPECT_EQ(Competing(lines), want);
}

// One line per process, its command line shown as a name would be.
TEST(Competing, TheRefusalNamesOneProcessPerLine) {
  EXPECT_EQ(ContentionText(
                {"404 cmake --build build -j6", "8614 ncdu 60", "9 vim a\nb"}),
            "competing processes running (use --allow-contention to record "
            "anyway):\n"
            "pid 404: cmake --build build -j6\n"
            "pid 8614: ncdu 60\n"
            "pid 9: \"vim a\\nb\"");
}

TEST(CaptureEnv, TheVolumeTheProcessesAndAReferenceScan) {
  TempDir dir;
  for (const char* name : {"/a", "/b", "/c"}) {
    WriteText(dir.path() + name, std::string(5000, 'x'));
  }
  const auto saved = processLines;
  processLines = [] {
    return std::vector<std::string>{"1 /sbin/init", "2 /usr/bin/ncdu /"};
  };
  auto env = CaptureEnv(dir.path());
  // Put back before the first assertion that can return early, so a failure does not leak the fake
  // list into other tests.
  processLines = saved;
  ASSERT_TRUE(env) << env.error().message();
  EXPECT_EQ(env->Target, dir.path());
  EXPECT_TRUE(env->OS.starts_with("linux/"));
  EXPECT_GT(env->CPUs, 0);
  EXPECT_EQ(env->Statfs.Path, dir.path());
  EXPECT_EQ(env->Competing, std::vector<std::string>{"2 /usr/bin/ncdu /"});
  EXPECT_EQ(env->TargetFiles, 3u);
  // A lower bound, since allocation goes by blocks: with 4 KiB blocks, 5000 bytes take 8192.
  EXPECT_GE(env->TargetAlloc, 3u * 5000);

  auto missing = CaptureEnv(dir.path() + "/none");
  ASSERT_FALSE(missing);
}

}  // namespace
}  // namespace brevane::bench
