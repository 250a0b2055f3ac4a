// The app's main window, titled "Brevane", always in the dark palette and
// never smaller than 1000 x 640. For now an empty frame; the views of the
// disk map move in here.
#pragma once

#include <QMainWindow>

namespace brevane::ui {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // The size a new window opens at, in device-independent pixels.
  static constexpr int kDefaultWidth = 1100;
  static constexpr int kDefaultHeight = 720;
  static constexpr int kMinWidth = 1000;
  static constexpr int kMinHeight = 640;

  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace brevane::ui
