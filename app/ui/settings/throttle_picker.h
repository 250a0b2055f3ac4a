// The five levels of the share of the machine a background scan may use,
// as one painted row of segments ("10 %" ... "No limit"): the selected
// level filled with the accent, the level under the pointer (as the
// owner keeps it) shaded. It only reports: a press of another level asks
// the owner to select it, and the pointer's comings and goings tell the
// owner which level it is over. Each segment is a button of its own for
// the keyboard and assistive technology ("Use up to 50 %").
#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "app/settings/throttle.h"

namespace brevane::ui {

class ThrottlePicker : public QWidget {
  Q_OBJECT

 public:
  using Hover = std::function<void(std::optional<kit::Throttle>)>;
  using Set = std::function<void(kit::Throttle)>;

  static constexpr int kPadX = 8;
  static constexpr int kPadY = 4;
  static constexpr double kRadius = 5;

  ThrottlePicker(kit::Throttle selected, std::optional<kit::Throttle> hovered,
                 Hover onHover, Set set, bool enabled = true,
                 QWidget* parent = nullptr);

  kit::Throttle selected() const { return selected_; }
  std::optional<kit::Throttle> hovered() const { return hovered_; }
  // The owner's new hovered level (repaints only).
  void setHovered(std::optional<kit::Throttle> level);
  // The segment of a level.
  QAbstractButton& segment(kit::Throttle level) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  friend class ThrottleSegment;
  void entered(kit::Throttle level);
  void left(kit::Throttle level);
  void pressed(kit::Throttle level);

  const kit::Throttle selected_;
  std::optional<kit::Throttle> hovered_;
  const Hover onHover_;
  const Set set_;
  std::array<QAbstractButton*, 5> segments_{};
};

}  // namespace brevane::ui
