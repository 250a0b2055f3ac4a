// The large progress card over the main window's chart area while a scan
// runs and no tree is loaded yet (typically a folder's first scan): a
// 260 px ring with its tick scale, progress arc and spinner, four short
// lines inside it (mode, time left, folders, the folder being listed), a
// title under it and a Cancel button.
//
// It holds its own copy of the scan's state and takes a fresh one at every
// change the model publishes; between changes only the spinner moves.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

#include "app/chart/tokens.h"
#include "app/state/scan_state.h"

class QLabel;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;
class SpinDriver;

class ScanLoader : public QWidget {
  Q_OBJECT

 public:
  // animate false (off screen): the ring stands still.
  ScanLoader(model::AppModel& model, model::ScanState scan, bool animate,
             kit::Tokens::Palette t, QWidget* parent = nullptr);

  // The path with the user's home folder ($HOME) written as "~".
  static std::string tilde(std::string_view path);
  // The same against a given home folder.
  static std::string tilde(std::string_view path, std::string_view home);

  // The lines inside the ring; no path line until an event names one.
  struct Lines {
    std::string mode;
    std::string status;
    std::string count;
    std::optional<std::string> path;
  };
  static Lines lines(const model::ScanState& scan);
  // "Scanning ~/src · up to 50 %".
  static std::string title(const model::ScanState& scan);
  // The path line as drawn: elided in the middle to at most 170 px.
  static QString pathLine(const std::string& path);

  const model::ScanState& scan() const { return scan_; }
  void setScan(model::ScanState scan);
  PanelButton& cancelButton() const { return *cancel_; }
  const SpinDriver& driver() const { return *driver_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  model::AppModel& model_;
  model::ScanState scan_;
  const kit::Tokens::Palette t_;
  QWidget* ring_ = nullptr;
  QLabel* title_ = nullptr;
  PanelButton* cancel_ = nullptr;
  SpinDriver* driver_ = nullptr;
};

}  // namespace brevane::ui
