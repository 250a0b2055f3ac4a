// The top bar's half-round disk gauge: a track over the dial's upper half
// with a warning zone for the last 5 %, the used arc, ticks every 10 %, a
// needle with its hub, and a dashed arc over the rest of the dial while
// the forecast says the disk is filling. It draws what it is given and
// reads no model.
#pragma once

#include <QSize>
#include <QWidget>
#include <string>

#include "app/chart/tokens.h"

namespace brevane::ui {

class GaugeView : public QWidget {
  Q_OBJECT

 public:
  // The top bar's frame for the gauge.
  static constexpr int kWidth = 78;
  static constexpr int kHeight = 44;

  // used: the used share of the disk, nominally 0...1 (drawn clamped).
  GaugeView(double used, bool filling, kit::Tokens::Palette t,
            QWidget* parent = nullptr);

  void set(double used, bool filling);
  double used() const { return used_; }
  bool filling() const { return filling_; }

  // "Disk 13 percent full", of the unclamped share; a share that is no
  // number reads 0, one beyond any whole number the nearest end.
  static std::string label(double used);

  QSize sizeHint() const override { return {kWidth, kHeight}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double used_;
  bool filling_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
