// The small outlined action button of the notice rows under the chart
// ("Review…", "Scan now"): its title in 10 px medium ink, padded 6 px left
// and right and 2 px above and below, in a rounded rectangle (radius 2)
// stroked with rule. The unmeasured row's buttons dim to 40 % when
// disabled; the never-scanned row's keep their full look.
#pragma once

#include <QAbstractButton>

#include "app/chart/tokens.h"

namespace brevane::ui {

class NoticeButton : public QAbstractButton {
  Q_OBJECT

 public:
  NoticeButton(const QString& title, bool dimsWhenDisabled,
               kit::Tokens::Palette t, QWidget* parent = nullptr);

  const QString& title() const { return title_; }
  // The opacity the button is drawn at now.
  double drawnOpacity() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  const bool dims_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
