// The frame driver of an animated view (a spinning scan ring, the pig of
// blocks). It ticks at the screen's refresh rate only while its view animates,
// is shown on screen and the desktop does not ask for less motion; a view off
// screen (a render) or a hidden one runs no timer at all. The reduced-motion
// wish is asked again on every frame: when it turns on the driver stops and the
// view keeps its still picture, and the next start() (a progress event, the
// view shown again) picks it up once it turns off.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

class QWidget;

namespace brevane::ui {

class SpinDriver : public QObject {
  Q_OBJECT

 public:
  SpinDriver(QWidget& view, bool animate, std::function<bool()> reduced);

  // Whether the ring draws its spinner now.
  bool spins() const;
  // Whether the timer runs.
  bool running() const { return timer_.isActive(); }
  // Starts the timer when the view may spin now; stops it otherwise.
  void start();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& view_;
  const bool animate_;
  std::function<bool()> reduced_;
  QTimer timer_;
};

}  // namespace brevane::ui
