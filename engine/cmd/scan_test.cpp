// The scan command's flags: their defaults and their forwarding to the
// per-root runs.
#include <gtest/gtest.h>

#include "cli/flags.h"
#include "cmd/scan_flags.h"

namespace brevane::cmd {
namespace {

TEST(ScanFlags, FlagArgsForwardWhatWasSetInNameOrder) {
  scanFlags f;
  cli::FlagSet fs("scan");
  f.define(fs);
  const std::vector<std::string> args = {
      "--workers", "3",          "/a",  "--exclude=/x", "--json", "--exclude",
      "/y",        "--throttle", "25%", "--",           "/b",     "--no-save"};
  ASSERT_TRUE(cli::parseInterspersed(fs, args));
  EXPECT_EQ(std::vector<std::string>(fs.Args().begin(), fs.Args().end()),
            (std::vector<std::string>{"/a", "/b", "--no-save"}));
  EXPECT_EQ(f.flagArgs(fs), (std::vector<std::string>{
                                "--exclude=/x", "--exclude=/y", "--json=true",
                                "--throttle=25%", "--workers=3"}));
  EXPECT_FALSE(f.noSave);

  // What flagArgs gives parses back to the same values.
  scanFlags again;
  cli::FlagSet fs2("scan");
  again.define(fs2);
  ASSERT_TRUE(cli::parseInterspersed(fs2, f.flagArgs(fs)));
  EXPECT_EQ(again.exclude, f.exclude);
  EXPECT_EQ(again.workers, 3);
  EXPECT_TRUE(again.json);
  EXPECT_EQ(again.throttle, "25%");
}

TEST(ScanFlags, Defaults) {
  scanFlags f;
  cli::FlagSet fs("scan");
  f.define(fs);
  EXPECT_EQ(f.top, 20);
  EXPECT_EQ(f.depth, 1);
  EXPECT_EQ(f.buf, 65536);
  EXPECT_EQ(f.memLimit, 471859200);
  EXPECT_EQ(f.throttle, "none");
  EXPECT_GE(f.workers, 1);
  EXPECT_TRUE(f.flagArgs(fs).empty());
  // A run started without the command line gets what the command's
  // defaults give.
  const scanrun::Options run;
  EXPECT_EQ(run.top, f.top);
  EXPECT_EQ(run.depth, f.depth);
  EXPECT_EQ(run.buf, f.buf);
  EXPECT_EQ(run.memLimit, f.memLimit);
  EXPECT_EQ(run.throttle, f.throttle);
  EXPECT_EQ(run.workers, f.workers);
}

}  // namespace
}  // namespace brevane::cmd
