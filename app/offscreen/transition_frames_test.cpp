// Transition frames over a small pair of scans: a folder grew, one
// emptied, one came new.
#include "app/offscreen/transition_frames.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "app/chart/pig.h"
#include "app/offscreen/offscreen_child_for_test.h"
#include "app/transition/scan_transition.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

namespace fs = std::filesystem;

// Used and free space add up to the capacity, 800 + 200 = 1000. The "h" values stay the same in
// kAfter for the folders that are in both scans.
constexpr char kBefore[] = R"({"root": "/r", "avail": 200, "capacity": 1000,
  "node": {"name": "r", "kind": "dir", "alloc": 800, "h": "1:1", "children": [
    {"name": "Code", "kind": "dir", "alloc": 400, "h": "1:2", "children": [
      {"name": "big", "kind": "dir", "alloc": 250, "h": "1:3"},
      {"name": "small", "kind": "dir", "alloc": 100, "h": "1:4"}]},
    {"name": "Media", "kind": "dir", "alloc": 300, "h": "1:5", "children": [
      {"name": "old", "kind": "dir", "alloc": 200, "h": "1:6"}]}]}})";
// Again 920 + 80 = 1000. Code grows from 400 to 600 through big, Media falls from 300 to 100 and
// loses old, and New has an "h" that kBefore lacks.
constexpr char kAfter[] = R"({"root": "/r", "avail": 80, "capacity": 1000,
  "node": {"name": "r", "kind": "dir", "alloc": 920, "h": "1:1", "children": [
    {"name": "Code", "kind": "dir", "alloc": 600, "h": "1:2", "children": [
      {"name": "big", "kind": "dir", "alloc": 450, "h": "1:3"},
      {"name": "small", "kind": "dir", "alloc": 100, "h": "1:4"}]},
    {"name": "Media", "kind": "dir", "alloc": 100, "h": "1:5"},
    {"name": "New", "kind": "dir", "alloc": 170, "h": "1:7"}]}})";
// The children add up to 60 + 41 = 101, one more than their parent's 100, so validate has to
// refuse it.
constexpr char kOutgrown[] = R"({"root": "/r", "avail": 1, "capacity": 2,
  "node": {"name": "r", "kind": "dir", "alloc": 100, "children": [
    {"name": "a", "kind": "dir", "alloc": 60, "h": "1:1"},
    {"name": "b", "kind": "dir", "alloc": 41, "h": "1:2"}]}})";

// Built anew for every case, so no output folder from an earlier case can be left behind.
struct PairFolder {
  files::testing::TempDir tmp;
  fs::path dir() const { return tmp.path(); }
  PairFolder() {
    // The unnamed stream is destroyed at the end of the statement, which closes the file before
    // the child process reads it.
    std::ofstream(dir() / "before.json") << kBefore;
    std::ofstream(dir() / "after.json") << kAfter;
    std::ofstream(dir() / "outgrown.json") << kOutgrown;
    fs::create_directories(dir() / "home");
  }
};

// Counts line ends, so text after the last one is not counted and empty text gives 0.
int LineCount(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Runs the program as a child process for each case and compares its exit code, both output
// streams and the sizes of the images it wrote.
TEST(TransitionFramesTest, FramesStripAndFillReport) {
  const std::vector<std::string> base = {"--fixture", "before.json",
                                         "--transition-frames", "out"};
  const std::string wrote =
      "wrote out/transition-00…05.png and transition-strip.png\n";
  // Strip widths follow from the frame count: the scanning frame makes seven, 7 × 800 + 6 × 12 =
  // 5672. Frames of 800 × 500 give 6 × 400 + 5 × 12 = 2460 by 250 + 28 = 278. The case with
  // --after-fine alone expects no fill report, since both finer files are needed.
  const struct {
    std::vector<std::string> more;
    int code;
    std::string out;
    std::string err;  // the first line's start
    int errLines;
    QSize strip;  // empty: no output folder at all
  } cases[] = {
      // Six 1600 × 1000 frames at half size, 12 apart, under a 28 band.
      {{"--after", "after.json"}, 0, wrote, "", 0, QSize(4860, 528)},
      {{"--after", "after.json", "--state", "scanning"},
       0,
       "wrote out/transition-scanning.png, transition-00…05.png and "
       "transition-strip.png\n",
       "",
       0,
       QSize(5672, 528)},
      {{"--after", "after.json", "--width", "800", "--height", "500",
        "--before-fine", "before.json", "--after-fine", "after.json"},
       0,
       wrote,
       "fills: ",
       1,
       QSize(2460, 278)},
      {{"--after", "after.json", "--width", "800", "--height", "500",
        "--after-fine", "after.json"},
       0,
       wrote,
       "",
       0,
       QSize(2460, 278)},
      {{}, 1, "", "brevane: --transition-frames needs --after FILE\n", 1, {}},
      {{"--after", "outgrown.json"},
       1,
       "",
       "brevane: fixture child allocation exceeds parent\n",
       1,
       {}},
      {{"--after", "none.json"},
       1,
       "",
       "brevane: cannot read none.json",
       1,
       {}},
  };
  for (const auto& c : cases) {
    PairFolder folder;
    std::vector<std::string> args = base;
    args.insert(args.end(), c.more.begin(), c.more.end());
    std::string shown;
    for (const auto& a : args) shown += a + " ";
    const testing::ChildOutcome got = testing::RunOffscreen(folder.dir(), args);
    EXPECT_EQ(got.code, c.code) << shown << got.err;
    EXPECT_EQ(got.out, c.out) << shown;
    // Every text starts with an empty one, so for the silent cases it is the line count of 0 below
    // that checks that no line was printed.
    EXPECT_TRUE(got.err.starts_with(c.err)) << shown << got.err;
    EXPECT_EQ(LineCount(got.err), c.errLines) << shown << got.err;
    const fs::path out = folder.dir() / "out";
    // A default QSize counts as empty. These cases fail before the folder is made, so it must not
    // exist and there are no images to check.
    if (c.strip.isEmpty()) {
      EXPECT_FALSE(fs::exists(out)) << shown;
      continue;
    }
    const QImage strip(
        QString::fromStdString((out / "transition-strip.png").string()));
    EXPECT_EQ(strip.size(), c.strip) << shown;
    for (int i = 0; i < 6; ++i) {
      const QImage frame(QString::fromStdString(
          (out / ("transition-0" + std::to_string(i) + ".png")).string()));
      // The frame size is worked back from the strip: (528 - 28) × 2 = 1000 high and 1000 × 8 / 5
      // = 1600 wide, as both sizes used are 8 to 5. A missing file loads as a null image of size 0
      // × 0 and fails here too.
      EXPECT_EQ(frame.size(), QSize(2 * (c.strip.height() - 28) * 8 / 5,
                                    2 * (c.strip.height() - 28)))
          << shown << i;
    }
  }
}

// Calls frameModel in this process, because the move, its clock and the fatness cannot be read
// from the images.
TEST(TransitionFramesTest, ReducedMotionGhostAndPig) {
  Result<Fixture> before = Fixture::decode(kBefore);
  Result<Fixture> after = Fixture::decode(kAfter);
  ASSERT_TRUE(before && after);
  const struct {
    std::vector<std::string> args;
    double fraction;
    double elapsed;
  } cases[] = {
      {{"--reduce"}, 1.625, 1.625 * 0.3},
      {{"--reduce"}, 0, 0},
      {{}, 1.625, 1.625 * 0.8},
      {{}, 0.5, 0.4},
  };
  // Worked out from the after scan's 80 free of 1000 alone, independently of the model under test.
  const double target = kit::targetFatness(kit::Pig::full(80, 1000),
                                           kit::pigWeightOf(80, 1000, {}));
  for (const auto& c : cases) {
    // --reduce is the only argument used in these cases, so having any argument means reduced
    // motion.
    const bool reduce = !c.args.empty();
    Result<std::unique_ptr<model::AppModel>> m =
        Offscreen::frameModel(*before, *after, c.args, c.fraction, true);
    ASSERT_TRUE(m) << m.error().message();
    model::AppModel& model = **m;
    // The move must still be there at 1.625, after its end, for the ghost to be drawn.
    ASSERT_TRUE(model.scanMove());
    EXPECT_EQ(model.scanMove()->reduce, reduce);
    // The move started that long ago on the model's clock.
    const double since =
        std::chrono::duration<double>(model.clock()->monotonic() -
                                      model.scanMove()->start)
            .count();
    // The clock runs on between frameModel and this reading, so since may exceed elapsed; the 60 s
    // allow for a slow machine.
    EXPECT_GE(since, c.elapsed) << c.fraction;
    EXPECT_LT(since, c.elapsed + 60) << c.fraction;
    // Exact equality holds because t is computed from the elapsed time and not read from the
    // running clock.
    EXPECT_EQ(model.t(), kit::ScanTransition::progress(c.elapsed, reduce).t)
        << c.fraction;
    // Under reduced motion the pig stands at the after scan's fatness.
    ASSERT_TRUE(model.shownFatness());
    if (reduce) {
      EXPECT_EQ(*model.shownFatness(), target);
    } else if (c.fraction > 0) {
      // The spring has not settled exactly on the target at 0.4 s or at 1.3 s, so equality would
      // mean it had been skipped.
      EXPECT_NE(*model.shownFatness(), target);
    }
  }
}

}  // namespace
}  // namespace brevane::ui
