// The reload, first-scan and disk traces run by the bundle's app over
// stores the engine built in this tree made, and their failures.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/trace/trace_harness_test_env.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using testing::ExpectFailures;
using testing::MakeFile;
using testing::TraceOutcome;
using testing::TraceWorld;

// A root scanned twice: a/b (with a file) deleted between the scans, and
// d grown.
struct RescannedRoot {
  TraceWorld world;
  std::string root = world.path("root");
  RescannedRoot() {
    MakeFile(root + "/a/b/big", 3 << 20);
    MakeFile(root + "/a/c/mid", 2 << 20);
    MakeFile(root + "/d/small", 1 << 20);
    world.scan(root, world.store());
    fs::remove_all(root + "/a/b");
    MakeFile(root + "/d/more", 4 << 20);
    world.scan(root, world.store());
  }
};

TEST(TraceReloadTest, TheMovesTreeComesFirst) {
  RescannedRoot r;
  const TraceOutcome got =
      r.world.app({"--trace-reload", r.root}, r.world.store());
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  EXPECT_TRUE(got.has(
      "trace-reload: OK, the move's tree came first; no frame of the new "
      "scan before it"))
      << got.out;
  // The move's tree has the before and the after frame.
  ASSERT_EQ(got.lines("trace-reload: the move's tree has 2 frames").size(), 1u)
      << got.out;
}

// The focus on a folder the rescan deleted is found in the previous scan
// and falls back to its parent, which still exists, without a message.
TEST(TraceReloadTest, ADeletedFocusFallsBackToItsParent) {
  RescannedRoot r;
  const TraceOutcome got = r.world.app(
      {"--trace-reload", r.root, "--focus", "a/b"}, r.world.store());
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  EXPECT_TRUE(got.has("trace-reload: " + r.root +
                      "/a/b was deleted; fell back to " + r.root +
                      "/a, message: nil"))
      << got.out;
  // A folder that stays keeps its zoom.
  const TraceOutcome kept = r.world.app(
      {"--trace-reload", r.root, "--focus", "a/c"}, r.world.store());
  EXPECT_EQ(kept.code, 0) << kept.out << kept.err;
  EXPECT_TRUE(kept.has("trace-reload: zoomed to " + r.root + "/a/c before, " +
                       r.root + "/a/c after the scan landed"))
      << kept.out;
}

TEST(TraceReloadTest, TheFirstScanEndsTheEmptyState) {
  TraceWorld world;
  const std::string root = world.path("root");
  MakeFile(root + "/a/file", 1 << 20);
  world.scan(root, world.store());
  const TraceOutcome got =
      world.app({"--trace-first-scan", root}, world.store());
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  EXPECT_EQ(got.out,
            "trace-first-scan: noIndex false, tree shown, message none\n"
            "trace-first-scan: OK, the empty state is over after the first "
            "scan\n");
}

// A root below a folder that is no root itself shows under a joiner: no
// part of the disk view's top is a root to zoom into.
TEST(TraceReloadTest, TheDiskViewOpensWithItsParts) {
  TraceWorld world;
  const std::string root = world.path("home/projects");
  MakeFile(root + "/a/file", 1 << 20);
  world.scan(root, world.store());
  const TraceOutcome got =
      world.app({"--trace-disk", "--root", root}, world.store());
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  const std::vector<std::string> top = got.lines("trace-disk: top ");
  ASSERT_EQ(top.size(), 1u) << got.out;
  EXPECT_NE(top[0].find("; parts joiner:"), std::string::npos) << top[0];
  EXPECT_EQ(got.lines("trace-disk: never scanned [").size(), 1u) << got.out;
  EXPECT_TRUE(got.out.ends_with("trace-disk: OK\n")) << got.out;
}

// Each failure with its status and a line that begins as given.
TEST(TraceReloadTest, FailuresGiveTheirLineAndStatus) {
  TraceWorld world;
  const std::string root = world.path("root");
  MakeFile(root + "/a/file", 1 << 20);
  const std::string unscanned = world.path("unscanned");
  fs::create_directories(unscanned);
  const std::string empty = world.path("empty-store");
  fs::create_directories(empty);
  world.scan(root, world.store());
  // Two scans of the same tree: nothing to move.
  const std::string same = world.path("same-store");
  world.scan(root, same);
  world.scan(root, same);
  const std::string gone = world.path("no-such-folder");

  const std::string lonely = world.appWithoutEngine();

  ExpectFailures(world, {
                            {{"--trace-reload", unscanned},
                             world.store(),
                             "trace-reload: FAIL, no index for " + unscanned,
                             2},
                            {{"--trace-reload", root},
                             same,
                             "trace-reload: FAIL, nothing changed between the "
                             "two scans (no move)",
                             2},
                            {{"--trace-reload", root, "--focus", "zz/yy"},
                             world.store(),
                             "trace-reload: FAIL, zz/yy is in neither scan",
                             2},
                            // A root with no index beside another root: the
                            // other is shown, and is not judged in its place.
                            {{"--trace-reload", gone},
                             world.store(),
                             "trace-reload: FAIL, no index for " + gone,
                             2},
                            {{"--trace-first-scan", gone},
                             world.store(),
                             "trace-first-scan: FAIL, no index for " + gone,
                             1},
                            {{"--trace-first-scan", unscanned},
                             world.store(),
                             "trace-first-scan: FAIL",
                             1},
                            {{"--trace-disk", "--root", root},
                             empty,
                             "trace-disk: FAIL, the disk view didn't open (no "
                             "index, or an engine "
                             "without `disk`)",
                             1},
                            {{"--trace-reload", root},
                             world.store(),
                             "trace-reload: FAIL, no index for " + root,
                             2,
                             lonely},
                            {{"--trace-first-scan", root},
                             world.store(),
                             "trace-first-scan: FAIL",
                             1,
                             lonely},
                            {{"--trace-disk", "--root", root},
                             world.store(),
                             "trace-disk: FAIL, the disk view didn't open (no "
                             "index, or an engine "
                             "without `disk`)",
                             1,
                             lonely},
                        });
}

}  // namespace
}  // namespace brevane::ui
