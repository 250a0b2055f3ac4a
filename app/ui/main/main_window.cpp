#include "app/ui/main/main_window.h"

#include <QPalette>
#include <QWidget>

#include "app/ui/style/app_palette.h"

namespace brevane::ui {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Brevane"));
  setObjectName(QStringLiteral("MainWindow"));
  // Dark whatever the app's appearance: the disk map is drawn for it.
  setPalette(PaletteFor(Appearance::dark));
  setAutoFillBackground(true);
  auto* content = new QWidget(this);
  content->setObjectName(QStringLiteral("content"));
  content->setAutoFillBackground(true);
  setCentralWidget(content);
  setMinimumSize(kMinWidth, kMinHeight);
  resize(kDefaultWidth, kDefaultHeight);
}

}  // namespace brevane::ui
