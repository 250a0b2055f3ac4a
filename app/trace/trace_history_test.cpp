// The history traces (steps, drag, timing, frames) run by the bundle's app
// over the engine's synthetic history store, made for the real clock, and
// their failures.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "app/trace/trace_harness_test_env.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;
using testing::ExpectFailures;
using testing::MakeFile;
using testing::TraceOutcome;
using testing::TraceWorld;

constexpr char kHistoryRoot[] = "/Users/jorvin";

class TraceHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override { world_.history(world_.store()); }
  TraceOutcome Run(const std::vector<std::string>& args) {
    return world_.app(args, world_.store());
  }
  TraceWorld world_;
};

TEST_F(TraceHistoryTest, StepsComparesAndComesBackToNow) {
  const TraceOutcome got = Run({"--trace-history", kHistoryRoot});
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  EXPECT_EQ(got.lines("trace-history: FAIL").size(), 0u) << got.out;
  // The table steps past the bar's ends.
  EXPECT_FALSE(got.lines("trace-history: ]: at a limit, nothing to do").empty())
      << got.out;
  EXPECT_TRUE(
      got.has("trace-history: a folder the stop lacks: message not "
              "there then"))
      << got.out;
  EXPECT_EQ(got.lines("trace-history: back to now: ").size(), 1u) << got.out;
  EXPECT_TRUE(got.out.ends_with("trace-history: OK\n")) << got.out;
}

TEST_F(TraceHistoryTest, ThreeDragsReleasedEarlyEndClean) {
  const TraceOutcome got = Run({"--trace-history-drag", kHistoryRoot});
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  const std::vector<std::string> runs = got.lines("trace-history-drag: run ");
  ASSERT_EQ(runs.size(), 3u) << got.out;
  for (const std::string& line : runs) {
    EXPECT_NE(line.find(", released before the trees came: "),
              std::string::npos)
        << line;
    EXPECT_TRUE(line.ends_with(", move none, pair none OK")) << line;
  }
  EXPECT_TRUE(got.out.ends_with("trace-history-drag: OK\n")) << got.out;
}

TEST_F(TraceHistoryTest, TimingPrintsItsFiveLines) {
  const TraceOutcome got = Run({"--trace-history-timing", kHistoryRoot});
  EXPECT_EQ(got.code, 0) << got.out << got.err;
  for (const char* prefix : {"trace-history-timing: folder view, ",
                             "trace-history-timing: open at Now: ",
                             "trace-history-timing: one [ step: ",
                             "trace-history-timing: Back to now: ",
                             "trace-history-timing: five quick [ presses: "}) {
    EXPECT_EQ(got.lines(prefix).size(), 1u) << prefix << "\n" << got.out;
  }
}

// Five pictures of twice the frame's points; a narrow width still renders
// (its chart area is empty), and a second run replaces the files.
TEST_F(TraceHistoryTest, FramesAreWrittenAtTwiceTheirSize) {
  const std::string dir = world_.path("frames");
  const struct {
    std::vector<std::string> extra;
    std::string width;
    QSize pixels;
  } cases[] = {
      {{}, "1000", QSize(2000, 1240)},
      {{"--width", "300"}, "300", QSize(600, 372)},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--history-frames", kHistoryRoot, dir};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    for (int pass = 0; pass < 2; ++pass) {
      const TraceOutcome got = Run(args);
      EXPECT_EQ(got.code, 0) << got.out << got.err;
      EXPECT_EQ(got.lines("history-frames: wrote ").size(), 5u) << got.out;
      EXPECT_EQ(got.lines("history-frames: mid-drag between stops ").size(), 1u)
          << got.out;
    }
    for (const char* name :
         {"now", "past1", "past2", "mid-drag", "after-drag"}) {
      const fs::path file = fs::path(dir) / ("history-" + std::string(name) +
                                             "-" + c.width + ".png");
      const QImage image(QString::fromStdString(file.string()));
      EXPECT_EQ(image.size(), c.pixels) << file;
    }
  }
  EXPECT_EQ(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 10);
}

// Roots without a history, a folder that cannot be written and an app
// without its engine; each row's line begins as given.
TEST_F(TraceHistoryTest, FailuresGiveTheirLineAndStatus) {
  const std::string root = world_.path("root");
  MakeFile(root + "/a/file", 1 << 20);
  const std::string single = world_.path("single-store");
  world_.scan(root, single);
  const std::string gone = world_.path("no-such-folder");

  const std::string lonely = world_.appWithoutEngine();
  // A folder for the frames below a file: the first write fails.
  const std::string file = world_.path("file");
  MakeFile(file, 1);

  ExpectFailures(
      world_,
      {
          // HistoryBar::initial needs two tree stops: one scan has no bar.
          {{"--trace-history", root},
           single,
           "trace-history: FAIL, no history for " + root,
           2},
          {{"--trace-history-drag", root},
           single,
           "trace-history-drag: FAIL, no history for " + root,
           2},
          {{"--trace-history-timing", root},
           single,
           "trace-history-timing: FAIL, no history for " + root,
           2},
          {{"--history-frames", root, world_.path("none")},
           single,
           "history-frames: FAIL, no history for " + root,
           2},
          {{"--history-frames", kHistoryRoot, file + "/frames"},
           world_.store(),
           "history-frames: FAIL, cannot write " + file +
               "/frames/history-now-1000.png: ",
           2},
          // A root with no index beside one with a history: not judged in its
          // place.
          {{"--trace-history", gone},
           world_.store(),
           "trace-history: FAIL, no history for " + gone,
           2},
          {{"--trace-history", kHistoryRoot},
           world_.store(),
           "trace-history: FAIL, no history for /Users/jorvin",
           2,
           lonely},
          {{"--trace-history-timing", "disk"},
           world_.store(),
           "trace-history-timing: FAIL, no history for disk",
           2,
           lonely},
      });
  EXPECT_FALSE(fs::exists(world_.path("none")));
}

}  // namespace
}  // namespace brevane::ui
