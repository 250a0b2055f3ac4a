// The capsule a finished rescan leaves in the top bar: how much space was
// freed ("Freed 1.2 GB since last scan", in the free colour) or added
// ("+1.2 GB since last scan", in the signal colour). Clicking it runs the
// action its host gives (the top bar zooms to the folder concerned).
#pragma once

#include <QAbstractButton>
#include <functional>

#include "app/chart/tokens.h"
#include "app/transition/scan_transition.h"

namespace brevane::ui {

class ScanChip : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr char kFreedHelp[] =
      "Show the folder where the most space was freed";
  static constexpr char kAddedHelp[] = "Show where it grew";

  ScanChip(kit::ScanTransition::Chip chip, std::function<void()> action,
           kit::Tokens::Palette t, QWidget* parent = nullptr);

  const kit::ScanTransition::Chip& chip() const { return chip_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor colour() const;

  const kit::ScanTransition::Chip chip_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
