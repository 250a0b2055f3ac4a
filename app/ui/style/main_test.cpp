// The ui tests need a QApplication, and a display-less run must not depend
// on the caller remembering QT_QPA_PLATFORM (test discovery runs this
// program too), so the offscreen platform is chosen here when none is set.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <cstdlib>

#include "app/ui/style/fonts.h"

// The model's test fixtures ask for the application they run under; here
// it is the QApplication below.
namespace brevane::model::testing {
QCoreApplication& App() { return *QCoreApplication::instance(); }
}  // namespace brevane::model::testing

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  brevane::ui::LoadFonts();
  return RUN_ALL_TESTS();
}
