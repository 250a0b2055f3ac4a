// The application object of the model's tests that need an event loop
// (queued calls back to the main thread): made on first use.
#pragma once

#include <QCoreApplication>

namespace brevane::model::testing {

inline QCoreApplication& CoreApp() {
  static int argc = 1;
  static char name[] = "app_state_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() != nullptr
                                     ? QCoreApplication::instance()
                                     : new QCoreApplication(argc, argv);
  return *app;
}

}  // namespace brevane::model::testing
