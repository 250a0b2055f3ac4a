#include "app/tasks/main_thread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cstdio>
#include <cstdlib>

namespace brevane::model {

void postToMain(std::function<void()> call) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) {
    // Without an event loop nothing would ever resume: a programming error.
    std::fputs("brevane: no application object to run tasks on\n", stderr);
    std::abort();
  }
  QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

}  // namespace brevane::model
