// The main run loop for a while: timers and main-thread work run, and the
// call returns when the time is up (processEvents would not wait).
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>

namespace brevane::ui::Offscreen {

inline void runMainLoopFor(double secs) {
  QEventLoop loop;
  QTimer::singleShot(std::chrono::milliseconds(std::llround(secs * 1000)),
                     &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace brevane::ui::Offscreen
