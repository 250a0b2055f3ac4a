// The pig of blocks over time, and its painting. One motion lives with its
// view and is stepped once per painted frame: it falls when the disk it
// looks at is nearly full, lands with a puff of dust, kicks, shakes and
// throws sparks when the disk is full, stands up again when space comes
// back, and lets blocks drop in and float away as the pig grows and
// shrinks. A still motion (animation off, or the desktop asks for less
// motion) shows the end state of all of it at once.
//
// Everything is painted in the dark tokens, in the painter's coordinates
// (y downward, one unit a device-independent pixel). Per-cell randomness
// comes from a fixed hash so the same inputs paint the same picture; only
// the burst's sparks draw from a generator, seeded by the owner.
#pragma once

#include <QColor>
#include <QSizeF>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "app/chart/voxel_pig.h"

class QPainter;

namespace brevane::ui {

class VoxelWumpMotion {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  struct Spark {
    double x, y, vx, vy;  // points and points per second, y downward
    double t0, life;      // clock seconds
    double size;
    QColor colour;
  };
  struct Departing {
    int cell;
    double t0;  // clock seconds when it starts to float away
  };

  explicit VoxelWumpMotion(std::uint64_t seed);

  // Advances to date and paints the frame on a canvas of that size. now:
  // the disk's fullness; etaHours: the forecast's hours to full, when it
  // is filling; hours: how far ahead the pig looks.
  void frame(QPainter& painter, QSizeF size, Instant date, double now,
             std::optional<double> etaHours, double hours, bool still);

  bool fallen() const { return fallen_; }
  double fallTime() const { return fallT_; }
  double angle() const { return angle_; }
  bool landed() const { return landed_; }
  bool dustPending() const { return dust_; }
  // Seconds of animation so far.
  double clock() const { return clock_; }
  const kit::VoxelPig::Pose& pose() const { return pose_; }
  const kit::VoxelPig::Grid& cells() const { return grid_; }
  double bornAt(int cell) const { return born_[cell]; }
  const std::vector<Departing>& departing() const { return dying_; }
  const std::vector<Spark>& sparks() const { return sparks_; }

  // The fixed pseudo-random value in 0...1 of a cell or spark number.
  static double hash(double n);

 private:
  void step(double dt, double full, bool still);
  void paint(QPainter& painter, QSizeF size, double now, double full,
             double pop, bool still, double dt);

  bool fallen_ = false;
  double fallT_ = 0;
  double angle_ = 0;
  double angleV_ = 0;
  bool landed_ = true;
  bool dust_ = false;
  double popAcc_ = 0;
  kit::VoxelPig::Grid grid_{};
  std::array<double, kit::VoxelPig::kCells> born_;
  std::array<std::uint8_t, kit::VoxelPig::kCells> shade_;
  std::vector<Departing> dying_;
  std::vector<Spark> sparks_;
  double clock_ = 0;
  double t_ = 0;
  double lastKey_ = -1;
  std::optional<Instant> last_;
  kit::VoxelPig::Pose pose_;
  std::mt19937_64 random_;
};

}  // namespace brevane::ui
