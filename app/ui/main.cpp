// Brevane: the app. Writing to an engine child that has gone must return an
// error, not end the app, so the broken-pipe signal is ignored before
// anything else runs.
#include <signal.h>

#include <QApplication>

#include "ui/fonts.h"
#include "ui/main_window.h"

int main(int argc, char** argv) {
  signal(SIGPIPE, SIG_IGN);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Brevane"));
  brevane::ui::LoadFonts();
  brevane::ui::MainWindow window;
  window.show();
  return QApplication::exec();
}
