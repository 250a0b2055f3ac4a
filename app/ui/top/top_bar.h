// The main window's first row: the pig (its girth tells how full the disk
// is), the disk gauge, the forecast status (it opens the forecast
// popover), the chip a finished rescan leaves, and at the trailing edge
// the chart mode tabs, the folder chooser and the scan button (absent
// while the privacy permissions are being decided). Every element follows
// the model and every action is a call of the model. Off screen
// (interactive false) the scan chip and the folder chooser do nothing; the
// status button still asks for the forecast.
#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/chart/tokens.h"
#include "app/ui/style/view_env.h"

class QHBoxLayout;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ForecastPopover;
class ForecastStatusButton;
class GaugeView;
class ModeTabs;
class PigView;
class ScanChip;
class ScanNowButton;

class TopBar : public QWidget {
  Q_OBJECT

 public:
  // The row's height in the main window.
  static constexpr int kHeight = 48;
  static constexpr char kFolderHelp[] = "Choose a folder";
  static constexpr char kPigHelp[] = ". The pig gets fatter as the disk fills.";

  // Asks the user for a folder, starting at start; none when cancelled.
  using FolderChooser =
      std::function<std::optional<QString>(QWidget* parent, QString start)>;

  TopBar(model::AppModel& model, bool interactive, kit::Tokens::Palette t,
         ViewEnv env = {}, QWidget* parent = nullptr);
  ~TopBar() override;

  // A directories-only file dialog, one folder, starting at start.
  static std::optional<QString> chooseWithDialog(QWidget* parent,
                                                 QString start);
  // Tests replace the dialog, so that no modal dialog runs.
  void setFolderChooser(FolderChooser chooser) {
    chooser_ = std::move(chooser);
  }
  // The folder button's action: choose a folder and load it as the root.
  void chooseFolder();

  PigView& pig() const { return *pig_; }
  QWidget& pigHolder() const { return *pigHolder_; }
  GaugeView& gauge() const { return *gauge_; }
  ForecastStatusButton& status() const { return *status_; }
  // The rescan's chip while the model holds one.
  ScanChip* scanChip() const { return chip_; }
  ModeTabs& modeTabs() const { return *tabs_; }
  QAbstractButton& folderButton() const { return *folder_; }
  ScanNowButton& scanButton() const { return *scan_; }
  // The forecast popover while it is shown.
  ForecastPopover* popover() const;

  // Takes the model's values again.
  void refresh();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void refreshChip();
  void followShowForecast();

  model::AppModel& model_;
  const bool interactive_;
  const kit::Tokens::Palette t_;
  QHBoxLayout* row_ = nullptr;
  QWidget* pigHolder_ = nullptr;
  PigView* pig_ = nullptr;
  GaugeView* gauge_ = nullptr;
  ForecastStatusButton* status_ = nullptr;
  ScanChip* chip_ = nullptr;
  ModeTabs* tabs_ = nullptr;
  QAbstractButton* folder_ = nullptr;
  ScanNowButton* scan_ = nullptr;
  QPointer<ForecastPopover> popover_;
  FolderChooser chooser_ = chooseWithDialog;
};

}  // namespace brevane::ui
