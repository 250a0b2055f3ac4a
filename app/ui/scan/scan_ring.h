// The two progress rings of a running scan: the large one of the scan
// loader (a track, a scale of 60 ticks, the progress arc and the spinner)
// and the small one of the scanning capsule (track, progress, spinner).
// Angles are in radians from 3 o'clock, growing clockwise on screen. The
// spinner's place depends on the wall clock alone (one turn every 1.6 s),
// so rebuilding a view never restarts it.
#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <optional>

#include "app/chart/tokens.h"
#include "app/records/rfc3339.h"

class QPainter;

namespace brevane::ui::ScanRing {

inline constexpr double kSpinSeconds = 1.6;
inline constexpr double kSpinnerLength = 0.9;
// The capsule's smallest arc: a known total always shows some progress.
inline constexpr double kSliver = 0.02;

// Seconds of t since 2001-01-01 00:00:00 UTC, modulo 1.6 (in 0...1.6).
double spinSeconds(kit::Time t);
// Where the spinner's arc starts at t.
double spinnerStart(kit::Time t);

// The loader's progress: done / total up to 1; a total of 0 or less gives
// 0, a quotient that is no number 1.
double loaderFraction(double done, double total);
// The capsule's progress: done / total within 0.02...1; a total of 0 or
// less gives 0.02, a quotient that is no number 1.
double capsuleFraction(double done, double total);

// An open arc of radius r about centre from angle `from` to `to`.
QPainterPath arc(QPointF centre, double r, double from, double to);

// The loader ring's 60 ticks as one path (every fifth one longer).
QPainterPath ticks(QPointF centre, double r);

// What one ring shows: the progress fraction when a total is known, and
// the spinner's start angle when it spins.
struct Picture {
  std::optional<double> fraction;
  std::optional<double> spinner;
};

// The loader's ring filling a canvas of this size.
void paintLoader(QPainter& painter, QSizeF size, const Picture& picture,
                 const kit::Tokens::Palette& t);
// The capsule's ring filling a canvas of this size.
void paintCapsule(QPainter& painter, QSizeF size, const Picture& picture,
                  const kit::Tokens::Palette& t);

}  // namespace brevane::ui::ScanRing
