/*
 * Animates the pig of blocks, one frame() call at a time. frame() turns dates into a capped time
 * step and the disk's fullness into that at the horizon; step() moves the tilt and rasterises the
 * new pose into a grid; paint() draws that grid with its arriving and departing blocks and sparks.
 * The clock, the fall, the last grid and the lists of moving pieces carry over between frames, so
 * step() has to run before paint(). A still frame takes its pose at once and lets no time pass.
 */
#include "app/ui/pig/voxel_wump_motion.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/chart/pig.h"
#include "app/chart/tokens.h"
#include "app/format/saturated.h"
#include "app/ui/style/app_palette.h"

namespace brevane::ui {
namespace {

namespace VP = kit::VoxelPig;

// The longest step one frame may take, so a stalled frame does not jump.
constexpr double kMaxStep = 1.0 / 30;
// The spring's sub-step, short enough to stay stable.
constexpr double kSpringStep = 0.004;
// A birth time that is not above zero makes paint() draw the block in place, without a drop.
constexpr double kNotBorn = -9;
constexpr double kDropSeconds = 0.34;
constexpr double kFloatSeconds = 0.55;

// Whether the whole part of x is odd; x may be any size.
bool Odd(double x) { return std::fmod(std::floor(x), 2) != 0; }

// The test is !(v > lo) so that NaN gives lo; a plain v < lo would let it through.
double Clamp(double v, double lo, double hi) {
  return !(v > lo) ? lo : (v > hi ? hi : v);
}

// k = 0 gives x and k = 1 gives y; 0.28 of the way to white lifts a channel of 0.5 to 0.64.
QColor Mix(const kit::RGB& x, const kit::RGB& y, double k) {
  return Colour(
      {x.r + (y.r - x.r) * k, x.g + (y.g - x.g) * k, x.b + (y.b - x.b) * k});
}

QColor WithAlpha(QColor c, double alpha) {
  c.setAlphaF(static_cast<float>(Clamp(alpha, 0, 1)));
  return c;
}

constexpr kit::RGB kWhite{1, 1, 1};
constexpr kit::RGB kBlack{0, 0, 0};

// The faces of one block: its top and side as parallelograms leaning back
// by the depth e, its front as a square.
void AddTop(QPainterPath& path, double x, double y, double c, double e) {
  path.addPolygon(
      QPolygonF{{QPointF(x, y), QPointF(x + e, y - e),
                 QPointF(x + c + e, y - e), QPointF(x + c, y), QPointF(x, y)}});
}
void AddSide(QPainterPath& path, double x, double y, double c, double e) {
  path.addPolygon(QPolygonF{{QPointF(x + c, y), QPointF(x + c + e, y - e),
                             QPointF(x + c + e, y + c - e),
                             QPointF(x + c, y + c), QPointF(x + c, y)}});
}

}  // namespace

// The fractional part of a large sine product: scattered between 0 and 1, yet the same for the
// same n, so shades and delays don't depend on the seed.
double VoxelWumpMotion::hash(double n) {
  const double v = std::sin(n * 127.1 + 311.7) * 43758.5453;
  return v - std::floor(v);
}

VoxelWumpMotion::VoxelWumpMotion(std::uint64_t seed) : random_(seed) {
  born_.fill(kNotBorn);
  // Cutting off the fraction picks shade 0, 1 or 2, e.g. a hash of 0.5 gives 1.5 and so 1. The cap
  // at 2 keeps the shade a valid index into paint()'s three front colours.
  for (int i = 0; i < VP::kCells; ++i)
    shade_[i] = static_cast<std::uint8_t>(std::min(3 * hash(i), 2.0));
}

void VoxelWumpMotion::frame(QPainter& painter, QSizeF size, Instant date,
                            double now, std::optional<double> etaHours,
                            double hours, bool still) {
  double dt = 0;
  // The first frame, a still one and one dated before the last take no time. A gap of 0.2 s counts
  // as 1/30 s, so clock_ falls behind real time after a stall.
  if (!still && last_) {
    dt = Clamp(std::chrono::duration<double>(date - *last_).count(), 0,
               kMaxStep);
  }
  last_ = date;
  clock_ += dt;
  t_ += dt;
  const double full = VP::horizonFull(now, etaHours, hours);
  step(dt, full, still);
  // fallen_ is read after step() has updated it, so the pop belongs to this frame's posture.
  paint(painter, size, now, full, fallen_ ? VP::pop(full) : 0, still, dt);
}

void VoxelWumpMotion::step(double dt, double full, bool still) {
  const bool fallen = VP::fallen(full, fallen_);
  // A change in either direction restarts the fall's time and rearms the landing.
  if (fallen != fallen_) {
    fallen_ = fallen;
    fallT_ = 0;
    landed_ = false;
  }

  if (still) {
    angle_ = fallen_ ? VP::kTip : 0;
  } else if (!fallen_) {
    // Back upright: a spring brings the tilt home.
    const double n = std::max(1.0, std::ceil(dt / kSpringStep));
    // Equal sub-steps cover dt exactly: 1/30 s gives 9 of about 3.7 ms. A dt of 0 gives one step
    // of no length, which moves nothing and avoids dividing by zero.
    const double h = dt / n;
    for (double k = 0; k < n; ++k) {
      // The speed is updated first and the angle uses the new speed, which holds a spring steadier
      // than the reverse order. The 60 pulls towards upright and the 9 damps; as 9 * 9 is less
      // than 4 * 60, the pig swings a little past upright before it settles.
      angleV_ += h * (-60 * angle_ - 9 * angleV_);
      angle_ += h * angleV_;
    }
  } else {
    fallT_ += dt;
    angle_ = VP::fallAngle(fallT_);
    // Happens once per fall; dust_ then stays set until a moving paint() turns it into puffs.
    if (!landed_ && fallT_ >= 0.95) {
      landed_ = true;
      dust_ = true;
    }
  }

  // Zero for a standing pig, so the swelling and shaking below belong to the fallen one.
  const double m = fallen_ ? VP::pop(full) : 0;
  double tilt = angle_;
  if (!still && m > 0 && fallT_ > 1.1) {
    // Shaking before it bursts.
    tilt += (Odd(12 * t_) ? 1 : -1) * std::round(3 * m);
  }
  // Flips 8 times a second at m = 0 and 13 times at m = 0.5.
  const bool kick = Odd(t_ * (8 + 10 * m));

  VP::Pose pose;
  pose.p = VP::growth(full);
  pose.cue = kit::Pig::fatness(full);
  pose.scale = VP::scale(full) * (1 + 0.03 * m);
  pose.angle = tilt;
  if (fallen_) {
    if (still) {
      pose.legs = {{2.9, 2.9, 2.9, 2.9}};
    } else {
      // The legs grow out while it tips over, then kick in turn.
      const double u = Clamp((fallT_ - 0.55) / 0.4, 0, 1);
      // u goes from 0 to 1 between 0.55 and 0.95 s, so the legs are full length when the dust
      // rises. Neighbouring legs take different lengths and kick swaps them; at 0.75 s they are
      // 1.75 and 1.2.
      const double a = kick ? 3.5 : 2.4, b = kick ? 2.4 : 3.5;
      pose.legs = {{u * a, u * b, u * a, u * b}};
    }
  }
  if (!still) {
    // Time is held to sixths of a second, so ear and tail move in jerks. The blink's window of
    // 0.17 s is just longer than one such step, so no blink can fall between two steps.
    const double tq = std::floor(6 * t_) / 6;
    pose.ear = (std::fmod(std::floor(1.5 * tq), 5) == 0 ? -18 : 0) +
               (fallen_ ? (kick ? 16 : -10) : 0);
    pose.tail = Odd(tq * (fallen_ ? 6 : 3)) ? 16 : -8;
    pose.shut = !fallen_ && std::fmod(tq + 1.3, 4.1) < 0.17;
  }
  pose.marks = !fallen_;
  pose_ = pose;
  const VP::Grid cells = VP::grid(pose);

  // Blocks drop in and float away only while the pig stands and grows or
  // shrinks; otherwise they come and go at once.
  const double key = std::round(2000 * pose.p);
  // Growth counts in steps of 1/2000: 0.5 and 0.5001 both give 1000 and animate nothing. A
  // negative lastKey_ stands for no earlier grid, whose blocks then appear at once.
  const bool animate =
      key != lastKey_ && lastKey_ >= 0 && !still && std::abs(angle_) < 1;
  for (int i = 0; i < VP::kCells; ++i) {
    if (cells[i] && !grid_[i]) {
      // The hash spreads the starts over 0.12 s, so new blocks don't drop as one slab.
      born_[i] = animate ? clock_ + 0.12 * hash(i + 7) : kNotBorn;
    } else if (!cells[i] && grid_[i] && animate) {
      dying_.push_back({i, clock_ + 0.15 * hash(i + 3)});
    }
  }
  // Stored after the loop, which needs the old grid to tell what came and went.
  grid_ = cells;
  lastKey_ = key;
}

// Paints from back to front, so the order of the sections decides what covers what. It also
// changes state: it ages out blocks and sparks, uses up dust_ and moves the sparks by dt, so it
// should run once per frame.
void VoxelWumpMotion::paint(QPainter& painter, QSizeF size, double now,
                            double full, double pop, bool still, double dt) {
  const double W = size.width(), H = size.height();
  // Written so that a NaN size returns too, and placed before save() so that no restore() is owed.
  if (!(W > 0) || !(H > 0)) return;
  const kit::Tokens::Palette& t = kit::Tokens::dark;
  painter.save();
  // Blocks on whole points need no smoothing, and a frame is cheaper
  // without it; the round shadow alone is smoothed.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);

  // Metrics: whole points, so the blocks sit on the pixel grid.
  const double c = std::max(std::floor(std::min(W / 46, H / 33.2)), 2.0);
  // At 1200 x 800, c is 24 (from 26.1 and 24.1, the smaller rounded down) and e is round(13.2) =
  // 13.
  const double e = std::max(std::round(0.55 * c), 1.0);
  double g = std::round(W / 2 - 28.5 * c - e / 2);
  if (!still && pop > 0) {
    // Shifts g alone, so the pig and its shadow shake while the floor and the bar stay put.
    g += (Odd(24 * t_) ? 1 : -1) * std::round(2 * pop + 1);
  }
  // u is the floor's front edge and the grid starts 40 cells above it. With H = 800 and c = 24
  // they are 723 and -237, so the top rows can lie outside the view.
  const double u = std::round(H - 3.2 * c);
  const double y0 = u - 40 * c;
  const double aL = std::round(W / 2 - 23 * c);
  const double aR = std::round(W / 2 + 23 * c);

  painter.setBrush(Mix(t.bg, t.rule, 0.35));
  painter.drawPolygon(
      QPolygonF{{QPointF(aL, u), QPointF(aR, u), QPointF(aR + 5 * e, u - 5 * e),
                 QPointF(aL + 5 * e, u - 5 * e)}});

  // The feet: the outermost columns of the three lowest rows.
  int first = VP::kCols, lastColumn = -1;
  for (int r = VP::kRows - 3; r < VP::kRows; ++r) {
    for (int k = 0; k < VP::kCols; ++k) {
      if (!grid_[r * VP::kCols + k]) continue;
      first = std::min(first, k);
      lastColumn = std::max(lastColumn, k);
    }
  }
  // An empty grid casts no shadow, and dust then starts from the middle of the view.
  const bool feet = lastColumn >= 0;
  if (feet) {
    // Half the shadow's width, which is one cell more than the feet span: columns 10 to 19 at c =
    // 4 give 22, so 44 under 40 of feet.
    const double G = c * (lastColumn - first + 2) / 2;
    painter.setBrush(QColor(0, 0, 0, 89));
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.drawEllipse(QRectF(e / 2 + g + c * (first + lastColumn + 1) / 2 - G,
                               u - e / 2 - 0.7 * e, 2 * G, 1.4 * e));
    painter.setRenderHint(QPainter::Antialiasing, false);
  }

  // Judged by the fullness at the horizon; the solid part of the bar below goes by the present
  // one.
  const bool hot = fallen_ || full >= 0.9;
  const kit::RGB base = hot ? t.signal : t.ink;
  const QColor top = Mix(base, kWhite, 0.28);
  const QColor side = Mix(base, kBlack, 0.42);
  const QColor fronts[3] = {Colour(base), Mix(base, kBlack, 0.07),
                            Mix(base, kWhite, 0.06)};
  const double square = c > 4 ? c - 1 : c;

  // Settled faces are gathered by colour and filled in five calls, rather than several for every
  // block.
  QPainterPath tops, sides, front[3];
  for (auto* path : {&tops, &sides, &front[0], &front[1], &front[2]})
    path->setFillRule(Qt::WindingFill);
  struct Dropping {
    int cell;
    double offset;
  };
  std::vector<Dropping> dropping;
  std::vector<int> topCells;
  for (int r = 0; r < VP::kRows; ++r) {
    for (int k = 0; k < VP::kCols; ++k) {
      const int i = r * VP::kCols + k;
      if (!grid_[i]) continue;
      if (born_[i] > 0) {
        const double a = (clock_ - born_[i]) / kDropSeconds;
        // Its delay is still running: the cell is in the grid but not drawn yet.
        if (a < 0) continue;
        if (a < 1) {
          // Starts four cells up and eases in; at half time half a cell is left.
          const double offset = -4 * c * std::pow(1 - a, 3);
          if (offset != 0) {
            dropping.push_back({i, offset});
            continue;
          }
        }
      }
      const double x = g + c * k, y = y0 + c * r;
      // Top and side are drawn just where the neighbour's cell is empty. The edge tests come
      // first, as they keep the index inside the grid and the row.
      if (r == 0 || !grid_[i - VP::kCols]) {
        AddTop(tops, x, y, c, e);
        topCells.push_back(i);
      }
      if (k == VP::kCols - 1 || !grid_[i + 1]) AddSide(sides, x, y, c, e);
      front[shade_[i]].addRect(x, y, square, square);
    }
  }
  painter.fillPath(tops, top);
  painter.fillPath(sides, side);
  for (int s = 0; s < 3; ++s) painter.fillPath(front[s], fronts[s]);

  for (const Dropping& d : dropping) {
    const double x = g + c * (d.cell % VP::kCols);
    const double y = y0 + c * (d.cell / VP::kCols) + d.offset;
    QPainterPath one;
    AddTop(one, x, y, c, e);
    painter.fillPath(one, top);
    one.clear();
    AddSide(one, x, y, c, e);
    painter.fillPath(one, side);
    painter.fillRect(QRectF(x, y, square, square), fronts[shade_[d.cell]]);
  }

  // Freed blocks drift up five cells, shrinking, wobbling and fading.
  std::erase_if(dying_, [&](const Departing& d) {
    // Removed before drawing, since the squared fade below would grow again once a passed 1.
    return clock_ - d.t0 >= kFloatSeconds;
  });
  for (const Departing& d : dying_) {
    const double a = (clock_ - d.t0) / kFloatSeconds;
    if (a < 0) continue;
    // At a = 0.5 and c = 24 the side is 16.1, the rise 105 and the alpha about 0.21.
    const double s = (c - 1) * (1 - 0.6 * a);
    const double x = g + c * (d.cell % VP::kCols) + (c - s) / 2 +
                     0.4 * c * std::sin(6 * a + d.cell);
    const double y =
        y0 + c * (d.cell / VP::kCols) - 5 * c * (1 - std::pow(1 - a, 3));
    painter.fillRect(QRectF(x, y, s, s),
                     WithAlpha(Colour(t.free), 0.85 * (1 - a) * (1 - a)));
  }

  // The fullness bar: solid up to now, pulsing up to the horizon.
  const std::int64_t n = kit::SaturatedInt64(std::floor((aR - aL) / c));
  // With W = 1200 and c = 24 the bar has 46 cells, and a fullness of 0.7 fills round(32.2) = 32.
  const double nN = std::round(Clamp(now, 0, 1) * n);
  const double nF = std::round(Clamp(full, 0, 1) * n);
  const double yb = u + std::round(0.8 * c);
  const double hb = std::max(std::round(0.9 * c), 3.0);
  const double hh = std::max(std::round(0.3 * hb), 1.0);
  for (std::int64_t k = 0; k < n; ++k) {
    kit::RGB colour = t.rule;
    double alpha = 1;
    if (k < nN) {
      colour = now >= 0.9 ? t.signal : t.ink2;
    } else if (k < nF) {
      colour = hot ? t.signal : t.ink2;
      // The phase falls with k, so the pulse runs to the right, between 0.22 and 0.58.
      alpha = still ? 0.45 : 0.4 + 0.18 * std::sin(5 * t_ - 0.5 * k);
    }
    const double x = aL + k * c;
    painter.fillRect(QRectF(x, yb, c - 1, hh),
                     WithAlpha(Mix(colour, kWhite, 0.2), alpha));
    painter.fillRect(QRectF(x, yb + hh, c - 1, hb - hh),
                     WithAlpha(Colour(colour), alpha));
  }

  if (dust_ && !still) {
    // Cleared at once, so one landing raises one burst.
    dust_ = false;
    const double fx = feet ? g + c * (first + lastColumn) / 2 : W / 2;
    const QColor puff = Mix(t.rule, t.ink2, 0.5);
    // Odd puffs fly right and even ones left, starting 6 to 18 cells from the middle of the feet.
    for (int k = 0; k < 18; ++k) {
      const double sign = k % 2 == 1 ? 1 : -1;
      sparks_.push_back({fx + sign * c * (6 + 12 * hash(k)), u - c,
                         sign * c * (6 + 9 * hash(k + 5)),
                         -c * (3 + 7 * hash(k + 9)), clock_, 0.6,
                         std::max(std::round(0.6 * c), 2.0), puff});
    }
  }

  if (!still && pop > 0 && fallT_ > 1.1 && !topCells.empty()) {
    // Adds up fractions of a spark between frames: a pop of 0.5 makes 18 a second, or 0.3 a frame
    // at 60 frames a second.
    popAcc_ += dt * (26 * pop + 5);
    // Needs the check for an empty topCells above, as size() - 1 would wrap round.
    std::uniform_int_distribution<std::size_t> pick(0, topCells.size() - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    while (popAcc_ > 1) {
      popAcc_ -= 1;
      const int i = topCells[pick(random_)];
      const double r1 = unit(random_), r2 = 12 * unit(random_);
      sparks_.push_back({g + c * (i % VP::kCols), y0 + c * (i / VP::kCols),
                         16 * c * (r1 - 0.5), -c * (12 + r2), clock_, 0.9,
                         std::max(std::round(0.8 * c), 2.0), Colour(t.signal)});
    }
  }

  // Spent sparks go before the drawing, so the alpha below stays above zero.
  std::erase_if(sparks_,
                [&](const Spark& s) { return clock_ - s.t0 >= s.life; });
  for (Spark& s : sparks_) {
    // y grows downwards: sparks start with a negative speed, and this pull of 45 cells per second
    // squared brings them back down.
    s.vy += dt * 45 * c;
    s.x += dt * s.vx;
    s.y += dt * s.vy;
    painter.fillRect(QRectF(std::round(s.x), std::round(s.y), s.size, s.size),
                     WithAlpha(s.colour, 1 - (clock_ - s.t0) / s.life));
  }
  painter.restore();
}

}  // namespace brevane::ui
