/*
 * Checks the hover trace on two levels: hand-made pairs of samples go through compare(), and whole
 * runs over fixture files have their exit status and output captured. Each table case starts from
 * two equal copies of Still(), lets its change edit one or both, then looks at the counters and at
 * the verdict. The whole runs expect the statuses 0, 1 and 2 and match printed lines word for
 * word, so new wording in the trace has to be followed here.
 */
#include "app/trace/hover_trace.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "app/trace/trace_files_test.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

using HoverTrace::Counters;
using HoverTrace::Placed;
using HoverTrace::Sample;
using testing::CaptureRun;
using testing::CountOf;
using testing::Written;

// Every call builds a new, equal sample, so a case can edit its pair without touching the
// reference places that compare() is given.
Sample Still() {
  Sample s;
  s.labels["a"] = {"A | 1 GB", 10, 10, 0, "middle"};
  s.labels["b"] = {"B | 2 GB", 50, 10, 30, "start"};
  s.center = {{"/Users/a", 100, 100, 0, "center"},
              {"3 GB", 100, 120, 0, "center"}};
  return s;
}

TEST(HoverTraceTest, ComparingSamples) {
  // The counters and the verdict are checked separately because a counter may be above zero in a
  // sample that still passes, as with a note that moves.
  struct Case {
    const char* what;
    std::function<void(Sample& previous, Sample& current)> change;
    std::vector<std::string> hovered;
    std::function<bool(const Counters&)> counted;
    bool passes;
  };
  const Case cases[] = {
      {"nothing changed",
       [](Sample&, Sample&) {},
       {},
       [](const Counters& c) { return c.moved == 0 && c.vanished == 0; },
       true},
      {"a label not hovered goes away",
       [](Sample&, Sample& now) { now.labels.erase("b"); },
       {},
       [](const Counters& c) { return c.vanished == 1; },
       false},
      {"a label not hovered shows up",
       [](Sample& before, Sample&) { before.labels.erase("b"); },
       {},
       [](const Counters& c) { return c.vanished == 1; },
       false},
      {"the hovered label may come and go",
       [](Sample&, Sample& now) {
         now.labels.erase("b");
         now.hover = "b";
         now.note = QRectF(0, 0, 10, 10);
       },
       {"b"},
       [](const Counters& c) { return c.vanished == 0; },
       true},
      {"a label not hovered moves and turns",
       [](Sample&, Sample& now) {
         // A shift by 3 and 4 is a straight-line distance of 5, and the rotation goes from 0 to 2,
         // which gives the two expected counters.
         now.labels["a"].x += 3;
         now.labels["a"].y += 4;
         now.labels["a"].rotate = 2;
       },
       {},
       [](const Counters& c) { return c.moved == 5 && c.turned == 2; },
       false},
      {"equal texts, different anchors",
       [](Sample&, Sample& now) { now.labels["a"].anchor = "start"; },
       {},
       [](const Counters& c) { return c.textChanges == 1; },
       false},
      {"a centre text changes",
       [](Sample&, Sample& now) { now.center[1].text = "4 GB"; },
       {},
       [](const Counters& c) { return c.textChanges == 1; },
       false},
      {"a centre text moves",
       [](Sample&, Sample& now) { now.center[0].y += 1; },
       {},
       [](const Counters& c) { return c.centreMoved == 1; },
       false},
      {"a hovered frame without a note, though nothing moved",
       [](Sample& before, Sample& now) { before.hover = now.hover = "a"; },
       {"a"},
       [](const Counters& c) { return c.noNote == 1; },
       false},
      {"a note that moves is shown, not judged",
       [](Sample& before, Sample& now) {
         before.hover = now.hover = "a";
         // From (10, 10) to (13, 14) is again 3 and 4, so noteMoved is 5, yet the case passes.
         before.note = QRectF(10, 10, 40, 20);
         now.note = QRectF(13, 14, 40, 20);
       },
       {"a"},
       [](const Counters& c) { return c.noteMoved == 5; },
       true},
      {"the hovered label moves while the hover holds",
       [](Sample& before, Sample& now) {
         before.hover = now.hover = "a";
         // Both samples carry the same note, so the failure can't come from a missing or moving
         // one, only from the label's shift.
         before.note = now.note = QRectF(0, 0, 1, 1);
         now.labels["a"].x += 2;
       },
       {"a"},
       [](const Counters& c) {
         // The same shift of 2 shows up against the previous sample and against the label's
         // reference place, but not in moved, since "a" is in the hovered list.
         return c.hoveredMoved == 2 && c.fromPlace == 2 && c.moved == 0;
       },
       false},
      {"the hovered label moves as the hover changes: only its place counts",
       [](Sample& before, Sample& now) {
         before.hover = "b";
         now.hover = "a";
         now.note = QRectF(0, 0, 1, 1);
         // The label goes from 10 to 10.4 while the hover passes from "b" to "a", so both ids are
         // in the hovered list.
         now.labels["a"].x += 0.4;
       },
       {"a", "b"},
       [](const Counters& c) {
         // 10.4 − 10 isn't exactly 0.4 in floating point, hence the tolerance instead of an
         // equality.
         return c.hoveredMoved == 0 && std::abs(c.fromPlace - 0.4) < 1e-9 &&
                c.moved == 0;
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sample previous = Still();
    Sample current = Still();
    c.change(previous, current);
    Counters counters;
    double drift = 0;
    // The reference comes from a new Still(), not from previous, so a case that edits previous
    // doesn't shift the places that fromPlace is measured from.
    HoverTrace::compare(previous, current, c.hovered, Still(), Still().labels,
                        counters, drift);
    EXPECT_TRUE(c.counted(counters));
    EXPECT_EQ(counters.passed(), c.passes);
  }
}

TEST(HoverTraceTest, TheDefaultFixturePassesAndDrawsTheStrip) {
  const files::testing::TempDir dir;
  // Neither "new" nor "frames" exists in the temporary directory, so the run has to create both
  // levels before it can write the strip.
  const std::string frames = dir.path() + "/new/frames";
  const auto ran = CaptureRun([&] {
    return HoverTrace::run(BREVANE_DEFAULT_FIXTURE,
                           {"Brevane", "--trace-hover", BREVANE_DEFAULT_FIXTURE,
                            "--frames", frames});
  });
  EXPECT_EQ(ran.status, 0) << ran.out;
  for (const char* mode : {"rings", "flame", "blocks"}) {
    EXPECT_EQ(CountOf(ran.out, std::string("trace-hover ") + mode + ": OK;"), 1)
        << ran.out;
  }
  // Twelve is the total over all three modes.
  EXPECT_EQ(CountOf(ran.out, "  hover "), 12) << ran.out;
  const std::string strip = frames + "/hover-strip-rings.png";
  EXPECT_EQ(CountOf(ran.out, "wrote " + strip + "\n"), 1) << ran.out;
  EXPECT_TRUE(ran.out.ends_with("\ntrace-hover: OK, no text moves on hover\n"))
      << ran.out;
  // A file that is missing or can't be decoded gives a null image of size 0 × 0, so the size check
  // below fails instead of crashing.
  const QImage image(QString::fromStdString(strip));
  EXPECT_EQ(image.size(), QSize(8 * 500, 400));
}

TEST(HoverTraceTest, NoStripWithoutFrames) {
  const files::testing::TempDir dir;
  // The fixture is copied into the temporary directory, so that a picture written next to it would
  // be noticed by the count of entries below.
  const std::string fixture = Written(dir, "tree.json", [] {
    std::ifstream in(BREVANE_DEFAULT_FIXTURE);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }());
  const auto ran = CaptureRun([&] {
    return HoverTrace::run(fixture, {"Brevane", "--trace-hover", fixture});
  });
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(CountOf(ran.out, "wrote "), 0) << ran.out;
  // The one entry is the copied fixture itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(HoverTraceTest, FailingFixtures) {
  const files::testing::TempDir dir;
  const std::string leaves = Written(dir, "leaves.json", testing::kLeavesOnly);
  const auto few = CaptureRun([&] {
    return HoverTrace::run(leaves, {"Brevane", "--trace-hover", leaves});
  });
  // Status 1 stands for a fixture that was read but failed its checks; the missing file further
  // down gives 2.
  EXPECT_EQ(few.status, 1) << few.out;
  for (const char* mode : {"rings", "flame", "blocks"}) {
    EXPECT_EQ(CountOf(few.out, std::string("trace-hover ") + mode +
                                   ": FAIL, only 3 labelled segments\n"),
              1)
        << few.out;
  }
  EXPECT_TRUE(few.out.ends_with(
      "\ntrace-hover: FAIL, text moves on hover or a hovered frame has no "
      "note\n"))
      << few.out;

  const std::string missing = (dir.path() + "/none.json");
  const auto bad = CaptureRun([&] {
    return HoverTrace::run(missing, {"Brevane", "--trace-hover", missing});
  });
  EXPECT_EQ(bad.status, 2);
  // The whole output is compared, so nothing may be printed before or after this line when the
  // fixture can't be read.
  EXPECT_EQ(bad.out,
            "trace-hover: FAIL, can't read the fixture " + missing + "\n");
}

}  // namespace
}  // namespace brevane::ui
