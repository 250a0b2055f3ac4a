// The pig in the system tray: its icon (the pig at the disk's fatness, the
// warning dot painted in), a tooltip that carries what a menu bar would
// show beside the pig ("Brevane: " and the free-space line), a left click
// that opens the panel and a context menu for hosts that never report one.
// It follows the defaults "menuBarIconShown" and "menuBarStyle" as they
// change.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings/menu_bar_style.h"
#include "app/settings/user_defaults.h"
#include "app/ui/pig/disk_facts_stand_in.h"
#include "app/ui/pig/tray_icon_image.h"

namespace brevane::ui {

inline constexpr char kMenuBarShownKey[] = "menuBarIconShown";
inline constexpr std::string_view kMenuBarStyleKey = kit::MenuBarStyles::key;

struct MenuBarActions {
  std::function<void(QRect iconGeometry)> openPanel;
  std::function<void()> openMain;
  std::function<void()> scanNow;
  std::function<void()> openSettings;
  std::function<void()> quit;
};

class MenuBarExtra : public QObject {
  Q_OBJECT

 public:
  MenuBarExtra(kit::UserDefaults& defaults, MenuBarActions actions,
               TrayColours colours, kit::EnvLookup env,
               QObject* parent = nullptr);
  ~MenuBarExtra() override;

  void setFacts(const DiskFacts& facts);
  // Whether the icon is in the tray now.
  bool shown() const;
  QSystemTrayIcon& trayIcon() { return icon_; }
  QMenu& contextMenu() { return menu_; }
  // The tooltip text and the badge the icon shows.
  QString toolTip() const { return icon_.toolTip(); }
  std::optional<Badge> dot() const { return dot_; }
  const DiskFacts& facts() const { return facts_; }
  const TrayColours& colours() const { return colours_; }
  // The text a menu bar shows beside the pig in the chosen style; none
  // for the icon alone.
  std::optional<std::string> styleText() const;
  // The dot's retry attempts since the last change (for tests).
  int dotAttempts() const { return attempts_; }

  // Paints the dot for the badge into the icon, or takes it out; false
  // while no tray is there to show it (the caller retries).
  bool applyDot(std::optional<Badge> badge);

 signals:
  void shownChanged(bool shown);

 private:
  void followDefaults(const std::string& key);
  void refresh();
  void renderIcon();
  void startDotRun(std::optional<Badge> badge);

  kit::UserDefaults& defaults_;
  MenuBarActions actions_;
  TrayColours colours_;
  kit::EnvLookup env_;
  int observer_ = 0;
  QSystemTrayIcon icon_;
  QMenu menu_;
  DiskFacts facts_;
  std::optional<Badge> dot_;
  std::string dotKey_ = "\x01";  // never a real key: the first run applies
  QTimer dotTimer_;
  std::optional<Badge> wanted_;
  int attempts_ = 0;
};

}  // namespace brevane::ui
