/*
 * Checks file naming and the combined verdict on hand-made records; no tool is run.
 */
#include "bench/results.h"

#include "gtest/gtest.h"

namespace brevane::bench {
namespace {

TEST(ResultPath, IndexAndBaseName) {
  struct Case {
    int index;
    const char* path;
    const char* want;
  };
  // Covers a plain path, the root, a trailing slash and a relative name; index 12 is padded to
  // "012".
  const Case cases[] = {
      {0, "/tmp/brevane-bench-x/mnt/data", "out/000-data.json"},
      {1, "/", "out/001-root.json"},
      {12, "/home/me/src/", "out/012-src.json"},
      {3, "rel", "out/003-rel.json"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resultPath("out", c.index, c.path), c.want) << c.path;
  }
}

TEST(BenchmarkVerdict, TheEngineVerdictThenSkippedRequiredPeers) {
  const std::vector<Tool> tools = {{.Name = "brevane"},
                                   {.Name = "du", .Required = true}};
  const std::vector<Skipped> skipped = {{"mole", "no batch mode"},
                                        {"gdu", "not installed"},
                                        {"dust", "not installed"}};
  // One failure among brevane's runs gives the first line. Of the three skipped tools only gdu is
  // required, so only it adds a line.
  const Status v = benchmarkVerdict(
      tools, skipped, {{.Tool = "brevane", .N = 4, .Failures = 1}, {"du", 5}});
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().message(),
            "inconclusive: brevane had 1 failures / 4 good runs\n"
            "inconclusive: required competitor gdu skipped: not installed");
  // A skipped optional tool leaves good summaries conclusive.
  EXPECT_TRUE(benchmarkVerdict(tools, {{"dust", "not installed"}},
                               {{"brevane", 5}, {"du", 5}}));
}

}  // namespace
}  // namespace brevane::bench
