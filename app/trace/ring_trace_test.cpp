/*
 * Checks the ring trace from its smallest parts up to whole runs. The measures of shapes are
 * called with hand-built wedges and paths whose answers can be worked out on paper, and the lists
 * and percentiles with short literals. The last two tests go through RingTrace::run with standard
 * output caught, and compare the status and the printed lines. There, 0 is a pass, 1 a trace that
 * ran and failed, and 2 a fixture that couldn't be read.
 */
#include "app/trace/ring_trace.h"

#include <gtest/gtest.h>

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/trace/trace_files_test.h"
#include "app/ui/chart/plot.h"
#include "files/temp_dir_for_test.h"

namespace brevane::ui {
namespace {

using testing::CaptureRun;
using testing::CountOf;
using testing::Written;

constexpr double kPi = std::numbers::pi;

// Builds an item from its two wedges. The owner search reads `resting` in a steady frame and
// `patch` in a moving one, so a test sets them apart to tell the two paths from each other;
// `shape` repeats the patch.
model::DrawItem Item(std::string id, kit::Wedge drawn, kit::Wedge resting) {
  model::DrawItem item;
  item.id = std::move(id);
  item.patch = {drawn};
  item.resting = {resting};
  item.shape = item.patch;
  return item;
}

kit::Point At(const kit::Wedge& w, double angle, double r) {
  return {w.cx + r * std::cos(angle), w.cy + r * std::sin(angle)};
}

TEST(RingTraceTest, BoundaryDistanceAndOwner) {
  const kit::Wedge quarter{0, 0, 0, kPi / 2, 50, 100};
  const kit::Wedge full{0, 0, -kPi / 2, 3 * kPi / 2, 100, 150};
  const kit::Wedge flat{0, 0, kPi, kPi + 0.5, 80, 80};  // no depth
  // Hovered: drawn 6 pt further out than it rests.
  const kit::Wedge hovered{0, 0, kPi, 1.5 * kPi, 50, 106};
  const kit::Wedge hoveredAtRest{0, 0, kPi, 1.5 * kPi, 50, 100};
  struct Case {
    const char* what;
    kit::Wedge w;
    kit::Point p;
    double distance;
    bool owned;  // by the wedge, in a steady frame of it alone
  };
  // Worked by hand: {60, 80} has radius 100, which the owner search leaves out, and {30, 40} has
  // radius 50, which it takes in. {-3, 104} is past the end, 3 across and 4 out from the corner
  // {0, 100}, so its distance is 5. At the full ring's seam the distance is 0 although the point
  // is 25 from both circles, because the radial edges count there too.
  const Case cases[] = {
      {"a full ring's inside, at its seam's angle", full,
       At(full, -kPi / 2, 125), 0, true},
      {"a full ring's inside, away from the seam", full, At(full, kPi / 4, 120),
       20, true},
      // Points whose radius and angle are exact in doubles.
      {"on the outer radius: not owned", quarter, {60, 80}, 0, false},
      {"on the inner radius: owned", quarter, {30, 40}, 0, true},
      {"exactly a1 − a0 past a0: inside for the distance, not owned",
       quarter,
       {0, 75},
       0,
       false},
      {"at a0: owned", quarter, {75, 0}, 0, true},
      {"past the end: the corner is nearest", quarter, {-3, 104}, 5, false},
      {"a zero-length radial edge counts from its start", flat,
       At(flat, kPi + 0.25, 83), 3, false},
      {"a zero-length edge's start", flat, At(flat, kPi - 0.1, 80),
       std::hypot(80 - 80 * std::cos(0.1), 80 * std::sin(0.1)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(RingTrace::boundaryDistance(c.w, c.p.x, c.p.y), c.distance,
                1e-9);
    model::DrawFrame frame;
    // Drawn and resting wedge are the same here, so the frame's `steady`, left as it is by
    // default, can't change the answer.
    frame.items.push_back(Item("w", c.w, c.w));
    EXPECT_EQ(RingTrace::owner(frame, c.p.x, c.p.y),
              c.owned ? std::optional<std::string>("w") : std::nullopt);
  }

  // The hovered segment's enlargement: a point in the margin belongs to
  // what lies under it at rest, as the hit test says, in a steady frame;
  // while a zoom blends, the wedges as drawn decide.
  model::DrawFrame frame;
  frame.items.push_back(Item("under", {0, 0, kPi, 1.5 * kPi, 100, 150},
                             {0, 0, kPi, 1.5 * kPi, 100, 150}));
  // Added last, so the owner search, which runs from the back of the list, meets it first. At
  // radius 103 its drawn wedge (50 to 106) holds the point, but its resting one (50 to 100)
  // doesn't, and the search goes on to "under" (100 to 150).
  frame.items.push_back(Item("hovered", hovered, hoveredAtRest));
  const kit::Point margin = At(hovered, 1.2 * kPi, 103);
  for (bool steady : {true, false}) {
    SCOPED_TRACE(steady ? "steady" : "moving");
    frame.steady = steady;
    // Ties the trace's own search to the app's hit test in both states. The check after it pins
    // the answer itself, so the two can't pass by being wrong together.
    EXPECT_EQ(RingTrace::owner(frame, margin.x, margin.y),
              model::AppModel::hit(margin, frame));
    EXPECT_EQ(RingTrace::owner(frame, margin.x, margin.y),
              steady ? "under" : "hovered");
  }
}

TEST(RingTraceTest, SamplesPerElement) {
  QPainterPath line;
  line.moveTo(0, 0);
  line.lineTo(16, 0);
  QPainterPath curve;
  curve.moveTo(0, 0);
  // At t = 0.5 the ends weigh nothing, since their y is 0, and the controls weigh 0.375 each: 3.75
  // + 3.75 = 7.5. That is sample 16 of 0 to 32.
  curve.cubicTo(10, 10, 20, 10, 30, 0);
  QPainterPath quad;  // stored as a cubic
  quad.moveTo(0, 0);
  quad.quadTo(10, 10, 20, 0);
  QPainterPath closed;
  closed.moveTo(5, 5);
  closed.lineTo(15, 5);
  closed.lineTo(15, 15);
  // Adds a third line, back to {5, 5}. Lines are sampled with both their ends, so a corner shared
  // by two lines appears twice and the count is 3 × 17, not 49.
  closed.closeSubpath();
  struct Case {
    const char* what;
    QPainterPath path;
    std::size_t count;
    kit::Point last;
  };
  const Case cases[] = {
      {"a line", line, 17, {16, 0}},
      {"a cubic", curve, 33, {30, 0}},
      {"a quadratic", quad, 33, {20, 0}},
      {"a close returns to the start", closed, 3 * 17, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<kit::Point> got = RingTrace::samples(c.path);
    ASSERT_EQ(got.size(), c.count);
    EXPECT_NEAR(got.back().x, c.last.x, 1e-9);
    EXPECT_NEAR(got.back().y, c.last.y, 1e-9);
  }
  // Both ends of each line, evenly between.
  const std::vector<kit::Point> got = RingTrace::samples(line);
  // The line is 16 long and cut into 16 steps, so sample i lies at x = i.
  for (int i = 0; i <= 16; ++i) EXPECT_DOUBLE_EQ(got[i].x, i);
  // The curve's middle sample is the curve's middle.
  EXPECT_NEAR(RingTrace::samples(curve)[16].y, 7.5, 1e-9);
}

TEST(RingTraceTest, RunsAndReturns) {
  using List = std::vector<std::string>;
  // Only neighbours that are equal are merged: the later "a" stays a run of its own, since that is
  // what a return is counted from.
  EXPECT_EQ(RingTrace::runs({"a", "a", "-", "-", "b", "a", "a"}),
            (List{"a", "-", "b", "a"}));
  EXPECT_EQ(RingTrace::runs({}), List{});
  struct Case {
    const char* what;
    List runs;
    bool closed;
    int returns;
  };
  // A return is a run whose segment was seen in an earlier run; "-" stands for no segment and
  // doesn't count, though it comes twice in the second case. On a closed path the last run is
  // forgiven if it is the first segment again, so a, b, a, c, a gives 1 and not 2.
  const Case cases[] = {
      {"nothing comes back", {"a", "b", "c"}, false, 0},
      {"nothing between is skipped", {"a", "-", "b", "-", "a"}, false, 1},
      {"each return counts", {"a", "b", "a", "b"}, false, 2},
      {"an open path ending where it began returns", {"a", "b", "a"}, false, 1},
      {"a closed path ending in its first segment does not",
       {"a", "b", "a"},
       true,
       0},
      {"a closed path's earlier return still counts",
       {"a", "b", "a", "c", "a"},
       true,
       1},
      {"a closed path ending elsewhere", {"a", "b", "c", "b"}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RingTrace::returns(c.runs, c.closed), c.returns);
  }
}

TEST(RingTraceTest, Percentile) {
  EXPECT_EQ(RingTrace::percentile({}, 0.5), 0);
  EXPECT_EQ(RingTrace::percentile({3, 1, 2}, 0.5), 2);
  // 0.5 · 3 = 1.5 rounds away from zero, to the third element.
  EXPECT_EQ(RingTrace::percentile({4, 1, 3, 2}, 0.5), 3);
  // 0.99 · 3 = 2.97 rounds to index 3 of the sorted values, the largest.
  EXPECT_EQ(RingTrace::percentile({4, 1, 3, 2}, 0.99), 4);
}

// Projects p onto the line through a and b and clamps to the segment, so a point beyond an end is
// measured from that end. The two ends must differ, as the squared length is a divisor.
double FromSegment(kit::Point p, kit::Point a, kit::Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double f = std::clamp(
      ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(p.x - a.x - f * dx, p.y - a.y - f * dy);
}

// How far the stroke of two lines meeting at an angle reaches from them.
double CornerReach(double degrees) {
  const double turn = degrees * kPi / 180;
  const kit::Point a{100, 0}, corner{0, 0},
      b{100 * std::cos(turn), 100 * std::sin(turn)};
  QPainterPath path;
  path.moveTo(a.x, a.y);
  path.lineTo(corner.x, corner.y);
  path.lineTo(b.x, b.y);
  double reach = 0;
  // A sample counts from the nearer of the two lines, and the farthest sample wins. Beside the
  // straight parts a 1 pt stroke lies 0.5 away, so a result above that comes from the corner.
  for (const kit::Point& p : RingTrace::samples(RingTrace::stroke(path))) {
    reach = std::max(
        reach, std::min(FromSegment(p, a, corner), FromSegment(p, corner, b)));
  }
  return reach;
}

TEST(RingTraceTest, StrokeMitresAndBevels) {
  // A square wedge's corners: the mitre reaches half the diagonal of the
  // 1 pt stroke.
  const kit::Wedge w{0, 0, 0, kPi / 2, 0, 100};
  double reach = 0;
  for (const kit::Point& p :
       RingTrace::samples(RingTrace::stroke(Plot::exactPath({w})))) {
    reach = std::max(reach, RingTrace::boundaryDistance(w, p.x, p.y));
  }
  EXPECT_NEAR(reach, std::sqrt(0.5), 0.005);

  // 1/sin(θ/2) against the limit of 10: a 20° join keeps its mitre, a 10°
  // join bevels.
  EXPECT_NEAR(CornerReach(90), std::sqrt(0.5), 0.005);
  // 1/sin(10°) is about 5.8, under the limit, so the tip reaches 0.5/sin(10°), about 2.88.
  EXPECT_NEAR(CornerReach(20), 0.5 / std::sin(10 * kPi / 180), 0.01);
  // 1/sin(5°) is about 11.5, over the limit. A mitre would reach about 5.7, so staying below 1
  // shows that the join was bevelled.
  EXPECT_LT(CornerReach(10), 1);
}

TEST(RingTraceTest, TheDefaultFixturePasses) {
  const auto ran =
      CaptureRun([] { return RingTrace::run(BREVANE_DEFAULT_FIXTURE); });
  EXPECT_EQ(ran.status, 0) << ran.out;
  EXPECT_EQ(CountOf(ran.out, "trace-rings geometry "), 3) << ran.out;
  EXPECT_EQ(CountOf(ran.out, "trace-rings boundaries: OK;"), 1) << ran.out;
  EXPECT_EQ(CountOf(ran.out, "trace-rings sweeps: OK; 32 sweeps"), 1)
      << ran.out;
  EXPECT_EQ(CountOf(ran.out, "trace-rings timing "), 2) << ran.out;
  // The leading newline makes the verdict a whole line, and ends_with makes it the last one.
  EXPECT_TRUE(ran.out.ends_with("\ntrace-rings: OK\n")) << ran.out;
}

TEST(RingTraceTest, FailingFixtures) {
  const files::testing::TempDir dir;
  // This fixture can be read, so the run goes ahead; with only files under the root there is no
  // zoom target, and the timing fails once for each of its two sizes.
  const std::string leaves = Written(dir, "leaves.json", testing::kLeavesOnly);
  const auto ran = CaptureRun([&] { return RingTrace::run(leaves); });
  EXPECT_EQ(ran.status, 1) << ran.out;
  EXPECT_EQ(
      CountOf(ran.out, "trace-rings timing: FAIL, no folder to zoom into\n"), 2)
      << ran.out;
  EXPECT_TRUE(ran.out.ends_with("\ntrace-rings: FAIL\n")) << ran.out;

  // 100,000 brackets opened and never closed: the reader has to turn this down as an unreadable
  // fixture and not run out of stack on the nesting.
  const std::string bomb =
      Written(dir, "bomb.json",
              R"({"root": "/r", "avail": 1, "capacity": 1, "node": )" +
                  std::string(100'000, '[') + "}");
  for (const std::string& path :
       {(dir.path() + "/none.json"), dir.path(), bomb}) {
    SCOPED_TRACE(path);
    const auto bad = CaptureRun([&] { return RingTrace::run(path); });
    EXPECT_EQ(bad.status, 2);
    // Compared whole, so nothing else may be printed once the fixture can't be read.
    EXPECT_EQ(bad.out,
              "trace-rings: FAIL, can't read the fixture " + path + "\n");
  }
}

}  // namespace
}  // namespace brevane::ui
