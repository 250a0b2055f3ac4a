// The ui tests need a QApplication, and a display-less run must not depend
// on the caller remembering QT_QPA_PLATFORM (test discovery runs this
// program too), so the offscreen platform is chosen here when none is set.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <cstdlib>

#include "ui/fonts.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  brevane::ui::LoadFonts();
  return RUN_ALL_TESTS();
}
