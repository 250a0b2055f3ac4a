// The app's own on/off control: a capsule 38 x 22 px with an 18 px white
// knob, at the trailing end when on, the leading end when off and in the
// middle while the state is unknown. On fills the capsule with the
// palette's Highlight, off and unknown with its PlaceholderText at 35 %.
// It shows a state and reports a wish: flipping it calls `set` with the
// other state and leaves the showing to whoever holds the state. Busy,
// unknown or disabled, it is drawn at half strength and takes no input.
// Assistive technology sees a check box named by the label whose value is
// "on", "off" or "unknown"; Space flips it.
#pragma once

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace brevane::ui {

class Switch : public QAbstractButton {
  Q_OBJECT

 public:
  static constexpr int kWidth = 38;
  static constexpr int kHeight = 22;
  static constexpr int kKnob = 18;
  static constexpr double kDimmed = 0.5;

  // enabled: whether the surrounding form allows a change.
  Switch(std::optional<bool> on, bool busy, const QString& label,
         std::function<void(bool)> set, bool enabled = true,
         QWidget* parent = nullptr);

  std::optional<bool> on() const { return on_; }
  bool busy() const { return busy_; }
  // "on", "off" or "unknown".
  QString value() const;
  // The strength it is drawn at.
  double opacity() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // Paints the switch in rect's top left corner (for benchmarks and the
  // widget alike).
  static void paint(QPainter& painter, QPointF at, std::optional<bool> on,
                    double opacity, const QColor& accent,
                    const QColor& secondary);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void flip();

  const std::optional<bool> on_;
  const bool busy_;
  const bool allowed_;
  const std::function<void(bool)> set_;
};

}  // namespace brevane::ui
