/*
 * Pins down the numbers and pictures of the block pig. The first tests feed tables of fullness or
 * time to the scalar functions and compare the results with hand-worked values. The later ones
 * build a Pose with Pose::at, change a few fields, sample it with grid and judge the cells, either
 * as text through rowsText against drawn fixtures or by comparing two grids. The tests share no
 * mutable state, so their order does not matter, but a change to the body's shape or to the
 * sampling means redrawing the fixtures.
 */
#include "app/chart/voxel_pig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace brevane::kit::VoxelPig {
namespace {

// Growth is fullness over 0.9 held to 0...1, and scale is half plus half the growth: 0.45 gives
// growth 0.5 and scale 0.75. Pop runs over the last twentieth, so 0.975 gives 0.025 / 0.05 = 0.5.
// A NaN fullness must give growth 0 but scale 1, so scale cannot simply be computed from growth's
// result there.
TEST(VoxelPigTest, SizeFromFullness) {
  const struct {
    double full, growth, scale, pop;
  } cases[] = {
      {-0.1, 0, 0.5, 0}, {0, 0, 0.5, 0},  {0.45, 0.5, 0.75, 0},
      {0.9, 1, 1, 0},    {0.95, 1, 1, 0}, {0.975, 1, 1, 0.5},
      {1, 1, 1, 1},      {1.2, 1, 1, 1},  {std::nan(""), 0, 1, 0},
  };
  for (const auto& c : cases) {
    // The tolerance absorbs rounding in the divisions. A NaN result fails too, because no
    // comparison with NaN holds.
    EXPECT_NEAR(growth(c.full), c.growth, 1e-12) << c.full;
    EXPECT_NEAR(scale(c.full), c.scale, 1e-12) << c.full;
    EXPECT_NEAR(pop(c.full), c.pop, 1e-12) << c.full;
  }
}

// Both limits are inclusive: 0.895 fells an upright pig and 0.86 raises a fallen one. Between them
// the earlier state decides, so 0.894 stays upright while 0.87 stays fallen.
TEST(VoxelPigTest, FallsAtOneFullnessAndRisesAtALowerOne) {
  const struct {
    double full;
    bool was, want;
  } cases[] = {
      {0.895, false, true}, {0.894, false, false}, {0.9, false, true},
      {0.87, true, true},   {0.86, true, false},   {0.5, true, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fallen(c.full, c.was), c.want) << c.full << " " << c.was;
}

// The free part shrinks in proportion to the time passed: 0.5 + 0.5 * 24 / 48 = 0.75, capped at 1
// from the 48th hour on. A missing, zero or negative eta means no forecast and leaves the present
// fullness, itself held to 0...1, with NaN read as 0.
TEST(VoxelPigTest, HorizonFullness) {
  using O = std::optional<double>;
  const struct {
    double now;
    O eta;
    double hours, want;
  } cases[] = {
      {0.5, O{48}, 24, 0.75},    {0.5, O{48}, 48, 1}, {0.5, O{48}, 500, 1},
      {0.5, O{48}, 0, 0.5},      {0.5, O{}, 24, 0.5}, {0.5, O{0}, 24, 0.5},
      {0.5, O{-3}, 24, 0.5},     {1.2, O{48}, 24, 1}, {-0.1, O{}, 0, 0},
      {std::nan(""), O{}, 6, 0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(horizonFull(c.now, c.eta, c.hours), c.want, 1e-12)
        << c.now << " " << c.hours;
  }
}

// The nod peaks near 4 degrees at 0.25 s and is back at 0 by 0.5 s. The tip over takes the next
// 0.45 s; halfway, at 0.725 s, it has covered only 42 of 168 degrees, a quarter, so it speeds up
// as it goes. The row at 30 s checks that the bounces die out.
TEST(VoxelPigTest, FallAngleNodsTipsAndSettles) {
  const struct {
    double t, want, within;
  } cases[] = {
      {0, 0, 1e-12},     {0.25, 4, 0.01},    {0.5, 0, 1e-9},
      {0.725, 42, 0.01}, {0.95, 168, 1e-12}, {30, 168, 1e-9},
  };
  for (const auto& c : cases)
    EXPECT_NEAR(fallAngle(c.t), c.want, c.within) << c.t;
  // A bounce may only lift the pig back from its resting angle, never carry it beyond. There is no
  // tolerance, so even a rounding error above 168 fails.
  for (double t = 0.95; t < 4; t += 0.01) EXPECT_LE(fallAngle(t), 168) << t;
}

TEST(VoxelPigTest, PoseAtFullness) {
  const struct {
    double full, p, cue, scale;
  } cases[] = {{0, 0, 0, 0.5}, {0.45, 0.5, 0.1875, 0.75}, {0.97, 1, 0.928, 1}};
  for (const auto& c : cases) {
    const Pose pose = Pose::at(c.full);
    EXPECT_NEAR(pose.p, c.p, 1e-12);
    EXPECT_NEAR(pose.cue, c.cue, 1e-12);
    EXPECT_NEAR(pose.scale, c.scale, 1e-12);
    // Even at 0.97, past kFallAt, the resting pose is upright. Falling depends on the earlier
    // state, so whoever drives the pig sets the angle.
    EXPECT_EQ(pose.angle, 0);
    EXPECT_FALSE(pose.shut);
    EXPECT_FALSE(pose.legs);
    EXPECT_TRUE(pose.marks);
  }
}

// The rows from the first that holds a block down to the floor.
const char* const kThinnest[] = {
    "................................#..........................",
    "................................#..........................",
    "...............................###.........................",
    "..........................#########........................",
    "......................###########.##.......................",
    ".......................#############.......................",
    "........................###########........................",
    "........................#########..........................",
    ".........................########..........................",
    ".........................###..#.#..........................",
    ".........................###..#.#..........................",
};

// The empty cells running down the middle of the body are the crease, which the thinnest pig
// lacks.
const char* const kFattest[] = {
    "..........................#.....#..........................",
    "...........................#...#.......##..................",
    "...........................#..........###..................",
    "........................#####.##.....####..................",
    "....................#########.#####..#####.................",
    "..................##########..##############...............",
    ".................###########.################..............",
    "................############.############..##..............",
    "..........#.##.#############.############..###.............",
    "..........##################.##################............",
    "...........#################.################.#............",
    "...........#################.##################............",
    "............################.#################.............",
    ".............###############.###############...............",
    ".............###############.##############................",
    ".............###############.#############.................",
    ".............###############.#############.................",
    "..............##############.############..................",
    "..............##############.############..................",
    "...............#############.###########...................",
    "................############.##########....................",
    ".................###########.#########.....................",
    ".................############.########.....................",
    ".................###.########.#####.##.....................",
    ".................###.##.........###.##.....................",
};

// Turned by kTip, the pig touches the floor with a single cell, yet its picture still ends on the
// grid's last row.
const char* const kFallenKicking[] = {
    "....................##.....................................",
    "....................######.................................",
    "....................##.###.................................",
    "....................##.###.........#.......................",
    "...................###.###.........######..................",
    "...................###.##..........##.###..................",
    "...................#########.##...###.###..................",
    "..................##########.########.##...................",
    ".................##########..###########...................",
    "...............############.############...................",
    "...............############.############...................",
    "..............#############.############...................",
    ".............##############.############...................",
    "...........################.#############..................",
    ".........##################.#############..................",
    "........###################.##############.................",
    "........#.################.###############.................",
    "........##################.###############.................",
    ".........###..############.###############.................",
    ".........###..############.###############.................",
    "..........###############.################.................",
    "..........###############.#################................",
    "...........##############.#################................",
    ".............####.######.################.##...............",
    ".............###...#####.##############.####...............",
    "............###......###.#############.....#...............",
    "............##..........############.......................",
    ".............................#.............................",
};

// Taken at 0.7, where the body shows no crease yet.
const char* const kShutEye[] = {
    ".....................................##....................",
    "....................................###....................",
    "....................................###....................",
    ".......................##########..#####...................",
    "....................######################.................",
    "...................#######################.................",
    "..................#####################..##................",
    ".............###############################...............",
    "..............#############################................",
    "..............##############################...............",
    "................############################...............",
    "................#########################..................",
    "................########################...................",
    "................########################...................",
    ".................######################....................",
    ".................#####################.....................",
    "..................####################.....................",
    "...................##################......................",
    "...................###############.##......................",
    "...................##.##.######.##.##......................",
    "...................##.##........##.##......................",
};

// The picture's lowest rows must equal the fixture, every row above them
// must be empty.
template <std::size_t N>
void ExpectPicture(const Grid& cells, const char* const (&want)[N]) {
  // N is deduced from the fixture, so pictures may differ in height. It must not exceed kRows: the
  // subtractions below are unsigned and would wrap around.
  const auto rows = rowsText(cells);
  for (std::size_t r = 0; r < kRows - N; ++r)
    EXPECT_EQ(rows[r], std::string(kCols, '.')) << "row " << r;
  // Fixture row 0 lands on grid row kRows - N; for the 11 rows of kThinnest that is row 29.
  for (std::size_t r = 0; r < N; ++r)
    EXPECT_EQ(rows[kRows - N + r], want[r]) << "row " << kRows - N + r;
}

Pose FallenKicking() {
  Pose pose = Pose::at(0.93);
  // Pose::at leaves the angle at 0, so the fall has to be set by hand.
  pose.angle = kTip;
  // At 0.93 the scale is 1, so 2.9 pig units lengthen each leg by about 3.4 cells of 0.85.
  pose.legs = {{2.9, 2.9, 2.9, 2.9}};
  pose.marks = false;
  return pose;
}

Pose ShutEye(double fullness) {
  Pose pose = Pose::at(fullness);
  pose.shut = true;
  return pose;
}

TEST(VoxelPigTest, Pictures) {
  ExpectPicture(grid(Pose::at(0)), kThinnest);
  ExpectPicture(grid(Pose::at(1)), kFattest);
  ExpectPicture(grid(FallenKicking()), kFallenKicking);
  ExpectPicture(grid(ShutEye(0.7)), kShutEye);
}

// Counts the cells that differ. The flag is overwritten whatever the caller passed, and it stays
// true for equal grids, so it means something only together with the count.
int Differences(const Grid& a, const Grid& b, bool& onlyFilledInA) {
  int n = 0;
  onlyFilledInA = true;
  for (int i = 0; i < kCells; ++i) {
    if (a[i] == b[i]) continue;
    ++n;
    // The two cells differ here, so an empty one in a means a filled one in b.
    if (!a[i]) onlyFilledInA = false;
  }
  return n;
}

// The shut pig is passed as a, so the flag proves that shutting the eye fills cells and clears
// none. The exact count guards the rest of the eye: at 0.7 the scale is 0.5 + 0.5 * 0.7 / 0.9 =
// 0.889 and two cells fill, at half size just one.
TEST(VoxelPigTest, AShutEyeKeepsTheLowerEyeCellsClear) {
  const struct {
    double full;  // scale 0.889 and 0.5
    int filledBack;
  } cases[] = {{0.7, 2}, {0, 1}};
  for (const auto& c : cases) {
    bool onlyShut = false;
    EXPECT_EQ(
        Differences(grid(ShutEye(c.full)), grid(Pose::at(c.full)), onlyShut),
        c.filledBack)
        << c.full;
    EXPECT_TRUE(onlyShut) << c.full;
  }
}

TEST(VoxelPigTest, EveryPigStandsOnTheLastRow) {
  for (double full = 0; full <= 1; full += 0.05) {
    // Upright, tilted forwards, partway through the fall and lying at kTip: the lowest point of
    // the body differs for each, yet it must reach the floor.
    for (double angle : {0.0, -8.0, 42.0, 168.0}) {
      Pose pose = Pose::at(full);
      pose.angle = angle;
      const Grid cells = grid(pose);
      bool floor = false;
      // The last row is the cells from 39 * 59 = 2301 to 2359; one filled cell is enough.
      for (int c = 0; c < kCols; ++c) floor |= cells[(kRows - 1) * kCols + c];
      EXPECT_TRUE(floor) << full << " " << angle;
    }
  }
}

TEST(VoxelPigTest, APoseThatHitsNothingLeavesTheGridEmpty) {
  Pose pose = Pose::at(0.5);
  // A body of no size covers no cell centre, and grid must return an all-empty grid for it.
  pose.scale = 0;
  EXPECT_EQ(grid(pose), Grid{});
  for (const auto& row : rowsText(Grid{}))
    EXPECT_EQ(row, std::string(kCols, '.'));
}

TEST(VoxelPigTest, CreaseAndMarksFollowTheCue) {
  // The same body at growth 1, cut by the crease and marked by the strain
  // marks of another fatness.
  const auto with = [](double cue, bool marks) {
    // Growth and scale stay those of a full disk, so any difference between two results comes from
    // the cue or the marks alone.
    Pose pose = Pose::at(1);
    pose.cue = cue;
    pose.marks = marks;
    return grid(pose);
  };
  // Equal grids at 0 and 0.62 show that neither feature has begun by 0.62, which makes this the
  // bare body for the checks below.
  const Grid plain = with(0.62, true);
  EXPECT_EQ(with(0, true), plain);              // no crease, no marks
  EXPECT_NE(with(0.75, true), plain);           // the crease, no marks yet
  // This equality says two things at once: the crease cuts no further cells after 0.75, and the
  // marks have not begun there although they are switched on.
  EXPECT_EQ(with(1, false), with(0.75, true));  // a full crease, marks off
  EXPECT_NE(with(1, true), with(1, false));     // the marks
}

}  // namespace
}  // namespace brevane::kit::VoxelPig
