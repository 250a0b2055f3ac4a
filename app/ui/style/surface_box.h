// A box of surface under a 1 px rule outline with corners of radius 2:
// the frame of the app's cards, lists and settings sections.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"

namespace brevane::ui {

class SurfaceBox : public QWidget {
 public:
  explicit SurfaceBox(kit::Tokens::Palette t, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
