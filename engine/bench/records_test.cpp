/*
 * Checks the result document as text, by searching for fragments, so that key order, nulls and
 * escapes are seen as they are written. One document has empty lists and a good verdict, the other
 * has runs and a failed verdict.
 */
#include "bench/records.h"

#include "gtest/gtest.h"

namespace brevane::bench {
namespace {

using namespace std::chrono_literals;

TEST(ResultDocument, FieldsNullListsAndTheVerdict) {
  Env env{.OS = "linux/amd64",
          .CPUs = 8,
          .Target = "/data",
          .TargetFiles = 3,
          .Tools = {{.Name = "du",
                     .Version = "du (GNU coreutils) 9.1",
                     .Argv = {"/usr/bin/du", "-s", "-x", kRootArg},
                     .Required = true,
                     .Timeout = 2s}},
          .Skipped = {{"dust", "not installed"}}};
  // The last empty braces make a successful Status, which is written as the "<nil>" verdict.
  const std::string empty = ResultDocument(env, {}, {}, {});
  EXPECT_NE(empty.find("\"runs\": null"), std::string::npos);
  EXPECT_NE(empty.find("\"summary\": null"), std::string::npos);
  EXPECT_NE(empty.find("\"Competing\": null"), std::string::npos);
  // The JSON writer escapes < and >.
  EXPECT_TRUE(empty.ends_with("\"verdict\": \"\\u003cnil\\u003e\"\n}"))
      << empty;
  EXPECT_NE(empty.find("\"Timeout\": 2000000000"), std::string::npos);
  EXPECT_EQ(empty.find("\"Validate\""), std::string::npos);
  // Top-level keys in sorted order, record fields in field order.
  EXPECT_LT(empty.find("\"env\""), empty.find("\"runs\""));
  EXPECT_LT(empty.find("\"Time\""), empty.find("\"Host\""));
  EXPECT_LT(empty.find("\"Target\""), empty.find("\"TargetFiles\""));

  const std::vector<bench::Run> runs = {
      {.Tool = "brevane", .Wall = 5ms, .Files = 3},
      {.Tool = "du", .Repeat = 1, .ExitCode = -1, .Err = "timed out"}};
  const std::string doc = ResultDocument(
      env, runs, {{.Tool = "du", .Failures = 1}},
      Fail("inconclusive: brevane had 0 failures / 0 good runs"));
  EXPECT_NE(doc.find("\"Files\": 3"), std::string::npos);
  // Searches on from just past the first hit. The opening quote in the pattern keeps "TargetFiles"
  // from matching, so a second hit could only be the du run's key.
  EXPECT_EQ(doc.find("\"Files\"", doc.find("\"Files\": 3") + 1),
            std::string::npos)
      << "a run without a count leaves the field out";
  // A failed Status puts its message into the document as it is.
  EXPECT_NE(doc.find("\"verdict\": \"inconclusive: brevane had 0 failures / "
                     "0 good runs\""),
            std::string::npos);
}

}  // namespace
}  // namespace brevane::bench
