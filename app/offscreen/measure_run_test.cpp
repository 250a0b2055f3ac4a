// The timing runs followed step by step through the model (never by the
// times they print), and their lines from the built app.
#include "app/offscreen/measure_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "app/offscreen/offscreen_child_for_test.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;

// Four folder levels below the root, each with a smaller sibling.
constexpr char kDeep[] = R"({"root": "/r", "avail": 200, "capacity": 1000,
  "node": {"name": "r", "kind": "dir", "alloc": 800, "dirs": 9, "h": "1:1",
    "children": [
    {"name": "a", "kind": "dir", "alloc": 500, "h": "1:2", "children": [
      {"name": "b", "kind": "dir", "alloc": 400, "h": "1:3", "children": [
        {"name": "c", "kind": "dir", "alloc": 300, "h": "1:4", "children": [
          {"name": "d", "kind": "dir", "alloc": 200, "h": "1:5", "children": [
            {"name": "e", "kind": "file", "alloc": 100}]}]},
        {"name": "c2", "kind": "dir", "alloc": 50, "h": "1:6"}]},
      {"name": "b2", "kind": "dir", "alloc": 60, "h": "1:7", "children": [
        {"name": "x", "kind": "file", "alloc": 10}]}]},
    {"name": "z", "kind": "dir", "alloc": 200, "h": "1:8", "children": [
      {"name": "y", "kind": "dir", "alloc": 100, "h": "1:9"}]}]}})";

// One value comes back for whatever p, since p × (1 − 1) is 0. With four values 0.99 gives 0.99 ×
// 3 = 2.97, rounded to index 3, the last; with three values 0.5 falls exactly on index 1.
TEST(MeasureRunTest, Percentiles) {
  const struct {
    std::vector<double> sorted;
    double p, at;
  } cases[] = {
      {{}, 0.5, 0},
      {{7}, 0.5, 7},
      {{7}, 0.99, 7},
      {{1, 2, 3, 4}, 0.5, 3},  // index round(1.5) = 2, halves away from 0
      {{1, 2, 3, 4}, 0.99, 4},
      {{1, 2, 3}, 0.5, 2},
      {{1, 2, 3}, 0.0, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Offscreen::percentile(c.sorted, c.p), c.at)
        << c.sorted.size() << " " << c.p;
  }
}

// The focus is read through the watch after each step, which the untimed warm-up render does not
// trigger. Six steps are one full round of four and the start of a second: a, a/b, a/b/c, root, a,
// a/b.
TEST(MeasureRunTest, ZoomStepsWalkDownThreeFoldersAndBack) {
  Result<Fixture> fixture = Fixture::decode(kDeep);
  ASSERT_TRUE(fixture);
  std::vector<std::string> paths;
  std::vector<bool> atRoot;
  ::testing::internal::CaptureStdout();
  const Status ok =
      Offscreen::measure(*fixture, 6, [&](const model::AppModel& m) {
        // Both facts are taken during the call, as the next step moves the focus on.
        paths.push_back(m.tree()->path(m.focusID()));
        atRoot.push_back(m.focusID() == m.tree()->root);
      });
  // Capturing ends before the first ASSERT: gtest allows one stdout capture at a time, and an
  // early return would leave this one open for the next test.
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ok) << ok.error().message();
  ASSERT_EQ(paths.size(), 6u);
  // Root → a → a/b → a/b/c, then the fourth step goes back to the root.
  EXPECT_EQ(atRoot,
            (std::vector<bool>{false, false, false, true, false, false}));
  EXPECT_EQ(paths[4], paths[0]);
  EXPECT_TRUE(paths[1].starts_with(paths[0] + "/")) << paths[1];
  EXPECT_TRUE(paths[2].starts_with(paths[1] + "/")) << paths[2];
  EXPECT_TRUE(paths[0].ends_with("a")) << paths[0];
  EXPECT_TRUE(paths[2].ends_with("a/b/c")) << paths[2];
  EXPECT_TRUE(
      out.starts_with("measure: 6 zoom steps, 6 rendered (6 with "
                      "pixel data); layout+render p50 "))
      << out;
}

// Frame i of n is due 2 × i ÷ (n − 1) seconds into the move, so five frames stand 0.5 s apart. One
// frame stands at 0, and a count of 0 is raised to one frame.
TEST(MeasureRunTest, TransitionFramesStandAlongTwoSeconds) {
  Result<Fixture> fixture = Fixture::decode(kDeep);
  ASSERT_TRUE(fixture);
  const struct {
    int frames;
    std::vector<double> at;
  } cases[] = {{5, {0, 0.5, 1.0, 1.5, 2.0}}, {1, {0}}, {0, {0}}};
  for (const auto& c : cases) {
    std::vector<double> since;
    ::testing::internal::CaptureStdout();
    const Status ok = Offscreen::measureTransition(
        *fixture, {}, c.frames, [&](const model::AppModel& m) {
          // Seconds on the model's own clock since the move began; the move must still be set on
          // the model while the watch runs, as it is dereferenced here.
          since.push_back(std::chrono::duration<double>(m.clock()->monotonic() -
                                                        m.scanMove()->start)
                              .count());
        });
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(ok) << ok.error().message();
    ASSERT_EQ(since.size(), c.at.size()) << c.frames;
    // No frame may come before its point on the two seconds. The 60 s above it leave room for a
    // slow machine, whose clock may read later than the nominal time.
    for (std::size_t i = 0; i < since.size(); ++i) {
      EXPECT_GE(since[i], c.at[i]) << c.frames << " " << i;
      EXPECT_LT(since[i], c.at[i] + 60) << c.frames << " " << i;
    }
    // The largest grandchild folder, a/b, went: it and all below it.
    EXPECT_TRUE(std::regex_search(
        out, std::regex("^measure-transition: " + std::to_string(c.at.size()) +
                        " frames over 2\\.0 s; .*combined nodes \\d+ "
                        "\\(indexed dirs 9\\) deleted \\d+, kept \\d+\n$")))
        << out;
  }
}

TEST(MeasureRunTest, LinesOfTheBuiltApp) {
  files::testing::TempDir tmp;
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a child reads it.
  std::ofstream(fs::path(tmp.path()) / "deep.json") << kDeep;
  // RunOffscreen points the child's HOME here but does not create the folder.
  fs::create_directories(fs::path(tmp.path()) / "home");
  // Times vary from run to run, so the pattern allows any digits there, yet regex_match makes it
  // cover the whole output, newline included. The second case compares the fixture with itself and
  // ends with code 0 and no frame line.
  const struct {
    std::vector<std::string> args;
    std::string pattern;  // of standard output
  } cases[] = {
      {{"--measure", "2"},
       "measure: 2 zoom steps, 2 rendered \\(2 with pixel data\\); "
       "layout\\+render p50 [0-9.]+ ms, p99 [0-9.]+ ms, max [0-9.]+ ms "
       "\\(after one untimed warm-up render\\); layout alone p50 [0-9.]+ ms, "
       "p99 [0-9.]+ ms; nodes \\d+\n"},
      {{"--measure-transition", "2", "--after", "deep.json"},
       "measure-transition: nothing changed\n"},
  };
  for (const auto& c : cases) {
    // The relative name works because the child starts in the temporary folder.
    std::vector<std::string> args = {"--fixture", "deep.json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testing::ChildOutcome got = testing::RunOffscreen(tmp.path(), args);
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_TRUE(std::regex_match(got.out, std::regex(c.pattern))) << got.out;
  }
}

}  // namespace
}  // namespace brevane::ui
