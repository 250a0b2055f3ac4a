/*
 * Lets tests run asynchronous model code to its end by turning the event loop of one shared
 * application object until a condition holds or time runs out.
 */
#include "model/test_support.h"

#include <QElapsedTimer>
#include <QTimer>

namespace brevane::model::testing {

QCoreApplication& App() {
  // Static because QCoreApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "model_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = new QCoreApplication(argc, argv);
  return *app;
}

bool SpinUntil(const std::function<bool()>& done, std::chrono::seconds guard) {
  App();
  QElapsedTimer timer;
  timer.start();
  // Wakes the wait below now and then, so the guard is looked at.
  QTimer wake;
  wake.start(50);
  while (!done()) {
    if (timer.elapsed() > std::chrono::milliseconds(guard).count()) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  return true;
}

bool RunToEnd(TaskScope& scope, Task<void> task) {
  App();
  TaskHandle handle = scope.spawn(std::move(task));
  // False means the guard ran out first.
  return SpinUntil([&handle] { return handle.done(); });
}

}  // namespace brevane::model::testing
