// The row of chips that choose how far ahead the pig of blocks looks: now,
// 6 hours, 24 hours, 3 days, 7 days. The chip of the model's horizon is
// checked; pressing another sets the model's horizon.
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <vector>

#include "app/chart/tokens.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class HorizonChip : public QAbstractButton {
  Q_OBJECT

 public:
  HorizonChip(const QString& label, double hours, kit::Tokens::Palette t,
              QWidget* parent);
  double hours() const { return hours_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const double hours_;
  const kit::Tokens::Palette t_;
};

class HorizonChips : public QWidget {
  Q_OBJECT

 public:
  HorizonChips(model::AppModel& model, kit::Tokens::Palette t,
               QWidget* parent = nullptr);
  const std::vector<HorizonChip*>& chips() const { return chips_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void follow();

  model::AppModel& model_;
  const kit::Tokens::Palette t_;
  std::vector<HorizonChip*> chips_;
};

}  // namespace brevane::ui
