// The app's main window. For now an empty frame with the app's title and
// its default size; the views of the disk map move in here.
#pragma once

#include <QMainWindow>

namespace brevane::ui {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The size a new window opens at, in device-independent pixels.
  static constexpr int kDefaultWidth = 1100;
  static constexpr int kDefaultHeight = 720;

  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace brevane::ui
