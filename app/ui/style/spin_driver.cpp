#include "app/ui/style/spin_driver.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace brevane::ui {
namespace {

// When the screen does not say its refresh rate.
constexpr int kSpinFrameMilliseconds = 16;

// One frame of the screen the view is on.
int FrameMilliseconds(const QWidget& view) {
  const QScreen* screen = view.screen();
  const double hz = screen ? screen->refreshRate() : 0;
  if (!(hz >= 10 && hz <= 1000)) return kSpinFrameMilliseconds;
  return static_cast<int>(std::lround(1000 / hz));
}

}  // namespace

SpinDriver::SpinDriver(QWidget& view, bool animate,
                       std::function<bool()> reduced)
    : QObject(&view),
      view_(view),
      animate_(animate),
      reduced_(std::move(reduced)) {
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(kSpinFrameMilliseconds);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!spins() || !view_.isVisible()) timer_.stop();
    view_.update();
  });
  view_.installEventFilter(this);
}

bool SpinDriver::spins() const { return animate_ && !(reduced_ && reduced_()); }

void SpinDriver::start() {
  if (spins() && view_.isVisible()) {
    if (!timer_.isActive()) timer_.start(FrameMilliseconds(view_));
  } else {
    timer_.stop();
  }
}

bool SpinDriver::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &view_ &&
      (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
    // After the show the view counts as visible; after the hide as not.
    QTimer::singleShot(0, this, [this] { start(); });
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace brevane::ui
