// The Settings window's form: a 520 px column of framed sections for
// automatic updates, the tray icon, opening at login, background scans
// and (while the host offers a review) permissions, and in a run that may
// not write settings, the note that says so. Every control shows and
// changes a controller (the tray icon's two values are kept in the
// shared defaults, which the tray follows); a controller's failure shows
// in red under its section. The form is made again from the controllers
// whenever one of them changes, keeping the focused control. Each show
// refreshes the four controllers without waiting; what a refresh brings
// after the form is hidden is dropped.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "app/bundle/env_lookup.h"
#include "app/chart/tokens.h"
#include "app/entry/offscreen_checks.h"
#include "app/records/decode.h"
#include "app/records/rfc3339.h"
#include "app/records/scan_history.h"
#include "app/settings/throttle.h"
#include "app/settings/user_defaults.h"
#include "app/tasks/task.h"
#include "app/ui/settings/history_budget_row.h"

class QLabel;
class QVBoxLayout;

namespace brevane::model {
class AgentController;
class AutoUpdateSetting;
class ConfigController;
class LoginItemController;
}  // namespace brevane::model

namespace brevane::ui {

class FocusRing;
class ThrottlePicker;

struct SettingsControllers {
  model::AgentController& agent;
  model::ConfigController& config;
  model::LoginItemController& login;
  model::AutoUpdateSetting& updates;
};

// What the form shows beside the controllers, gathered by its host.
struct SettingsFacts {
  std::optional<kit::Time> lastScan;
  std::optional<kit::ScanHistory> history;
  // A throttle level drawn as hovered (renders only).
  std::optional<kit::Throttle> previewHover;
  std::optional<HistoryUse> historyUse;
  // The permissions row's note; its default when none.
  std::optional<std::string> permissions;
  // Opens the permissions review; without it there is no permissions
  // section.
  std::function<void()> onReviewPermissions;
};

// The texts of the form's own.
namespace SettingsWords {
inline constexpr char kUpdatesNote[] =
    "Brevane checks once a day. A verified update installs when you quit, or "
    "while Brevane sits idle in the background, in which case Brevane "
    "reopens where you were.";
inline constexpr char kTrayOff[] =
    "With the icon off, open Brevane from your applications menu.";
inline constexpr char kLoginOn[] = "Brevane opens when you log in.";
inline constexpr char kLoginWaiting[] = "Waiting for your approval.";
inline constexpr char kLoginNotFound[] =
    "This copy of Brevane isn't inside a Brevane.app folder, so it can't "
    "open at login.";
inline constexpr char kLoginOff[] = "Brevane doesn't open at login.";
inline constexpr char kThrottleNote[] =
    "Of this computer's CPU and disk, for background scans. Scan now lists "
    "what changed, with no limit; the menu beside it has the levels and a "
    "full scan.";
inline constexpr char kPermissionsDefault[] =
    "Brevane can measure every protected folder it knows of. It reads sizes "
    "only, never contents.";
inline constexpr char kReadOnly[] =
    "This is a development build, so these settings are read-only. Set "
    "BREVANE_HOME to a scratch folder, or BREVANE_DEV_REAL=1, to change "
    "them.";
}  // namespace SettingsWords

class SettingsView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 520;

  // env and info (the bundle's information dictionary: the release
  // stamp, the version) decide whether the shared defaults may be written.
  SettingsView(SettingsControllers controllers, kit::UserDefaults& defaults,
               kit::EnvLookup env, std::optional<kit::Json> info,
               Appearance appearance,
               std::function<kit::Time()> clock = nullptr,
               QWidget* parent = nullptr);
  ~SettingsView() override;

  // "1.4", else "?", and " (development build)" in one.
  static std::string version(const std::optional<kit::Json>& info, bool dev);

  // The height the form needs at its width.
  int formHeight() const;

  void setFacts(SettingsFacts facts);
  // The form made again from the controllers and the facts now.
  void rebuild();
  // The four refreshes of a show, started without waiting.
  void refresh();

  // The form's controls by name ("updates", "tray", "login", "watch",
  // "interval", "throttle", "battery", "budget", "review"), in form order.
  std::vector<QWidget*> controls() const;
  QWidget* control(const QString& name) const;
  // The visible notes and problems, in form order.
  QStringList notes() const;
  QStringList problems() const;
  ThrottlePicker* throttlePicker() const { return throttle_; }
  std::optional<kit::Throttle> hoverLevel() const { return hoverLevel_; }

 signals:
  // The form was made again: its height may have changed.
  void rebuilt();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void buildUpdates(QVBoxLayout& form);
  void buildTray(QVBoxLayout& form);
  void buildLogin(QVBoxLayout& form);
  void buildScans(QVBoxLayout& form);
  void buildPermissions(QVBoxLayout& form);
  void hover(std::optional<kit::Throttle> level);
  void start(model::Task<void> task);
  std::string hoverText() const;
  std::optional<kit::AgentSettings> shownSettings() const;

  SettingsControllers c_;
  kit::UserDefaults& defaults_;
  kit::EnvLookup env_;
  const bool release_;
  const std::string version_;
  const kit::Tokens::Palette t_;
  std::function<kit::Time()> clock_;
  SettingsFacts facts_;
  int observer_ = 0;
  std::optional<kit::Throttle> hoverLevel_;
  QWidget* content_ = nullptr;
  FocusRing* ring_ = nullptr;
  ThrottlePicker* throttle_ = nullptr;
  QLabel* hoverNote_ = nullptr;
  // The show's refreshes, dropped when the form hides; the user's changes,
  // which run to their end.
  model::TaskScope refreshes_;
  model::TaskScope changes_;
};

}  // namespace brevane::ui
