// The traces as the app's program runs them: the entry hands the fixture
// (and, for the hover trace, every argument) to the trace, which prints its
// lines and ends the process with its status.
#include <gtest/gtest.h>

#include "app/entry/test_support.h"
#include "app/trace/trace_files_test.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::ui {
namespace {

proc::RunResult RunApp(const files::testing::TempDir& home,
                       std::vector<std::string> args) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_APP};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.env = testing::EnvWithout(
      {"DISPLAY", "WAYLAND_DISPLAY", "HOME", "BREVANE_HOME", "XDG_CONFIG_HOME",
       "XDG_DATA_HOME", "XDG_CACHE_HOME"},
      {"HOME=" + home.path(), "BREVANE_HOME=" + home.path() + "/store",
       "XDG_CONFIG_HOME=" + home.path() + "/config",
       "XDG_DATA_HOME=" + home.path() + "/data",
       "XDG_CACHE_HOME=" + home.path() + "/cache"});
  spec.limit = std::chrono::minutes(2);
  Result<proc::RunResult> r = proc::Run(spec);
  EXPECT_TRUE(r) << r.error().message();
  return r.value_or(proc::RunResult{});
}

TEST(TraceModesTest, TheAppRunsTheTracesToTheirStatus) {
  const files::testing::TempDir home;
  const std::string leaves =
      testing::Written(home, "leaves.json", testing::kLeavesOnly);
  const proc::RunResult hover =
      RunApp(home, {"--trace-hover", leaves, "--frames", home.path()});
  EXPECT_TRUE(hover.exited);
  EXPECT_EQ(hover.code, 1) << hover.err;
  EXPECT_EQ(testing::CountOf(hover.out, ": FAIL, only 3 labelled segments\n"),
            3)
      << hover.out;

  const std::string missing = home.path() + "/none.json";
  const proc::RunResult rings = RunApp(home, {"--trace-rings", missing});
  EXPECT_TRUE(rings.exited);
  EXPECT_EQ(rings.code, 2) << rings.err;
  EXPECT_EQ(rings.out,
            "trace-rings: FAIL, can't read the fixture " + missing + "\n");
}

}  // namespace
}  // namespace brevane::ui
