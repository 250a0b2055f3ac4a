/*
 * Keeps a system tray icon in step with the disk facts and two user defaults. New facts arrive
 * through setFacts() and changed defaults through followDefaults(); both lead to refresh(), which
 * rebuilds the tooltip and starts a dot run when the badge or text differs from last time. A dot
 * run tries applyDot() at once and then on a timer, since the tray may appear later than the app.
 * dot_ holds the badge actually painted, wanted_ the one still being tried.
 */
#include "app/shell/menu_bar_extra.h"

#include "app/texts/status_text.h"
#include "app/ui/pig/disk_facts_stand_in.h"

namespace brevane::ui {
namespace {

// The dot is put on at most this many times, this far apart, while the
// tray is not there yet.
constexpr int kDotAttempts = 20;
// The first try is immediate, so 20 attempts mean 19 waits of 250 ms, about 4.75 s before a run
// gives up.
constexpr int kDotRetryMs = 250;

std::string BadgeName(std::optional<Badge> b) {
  if (!b) return "nil";
  return *b == Badge::critical ? "critical" : "warn";
}

}  // namespace

MenuBarExtra::MenuBarExtra(kit::UserDefaults& defaults, MenuBarActions actions,
                           TrayColours colours, kit::EnvLookup env,
                           QObject* parent)
    : QObject(parent),
      defaults_(defaults),
      actions_(std::move(actions)),
      colours_(colours),
      env_(std::move(env)) {
  menu_.addAction(QStringLiteral("Open Brevane"), this, [this] {
    if (actions_.openMain) actions_.openMain();
  });
  menu_.addAction(QStringLiteral("Scan Now"), this, [this] {
    if (actions_.scanNow) actions_.scanNow();
  });
  menu_.addAction(QStringLiteral("Settings…"), this, [this] {
    if (actions_.openSettings) actions_.openSettings();
  });
  menu_.addSeparator();
  menu_.addAction(QStringLiteral("Quit"), this, [this] {
    if (actions_.quit) actions_.quit();
  });
  icon_.setContextMenu(&menu_);
  connect(&icon_, &QSystemTrayIcon::activated, this,
          [this](QSystemTrayIcon::ActivationReason why) {
            // Trigger is a plain click; other activation reasons are ignored here. The panel
            // receives the icon's rectangle.
            if (why == QSystemTrayIcon::Trigger && actions_.openPanel)
              actions_.openPanel(icon_.geometry());
          });
  // Single shot, so each timeout decides whether another try is due.
  dotTimer_.setSingleShot(true);
  connect(&dotTimer_, &QTimer::timeout, this, [this] {
    ++attempts_;
    if (applyDot(wanted_) || attempts_ >= kDotAttempts) return;
    dotTimer_.start(kDotRetryMs);
  });
  observer_ = defaults_.observe(
      [this](const std::string& key) { followDefaults(key); });
  // The icon image is set before followDefaults() can make the icon visible. The dot run that
  // refresh() starts fails while the icon is hidden, and showing it starts a fresh one.
  renderIcon();
  refresh();
  followDefaults(kMenuBarShownKey);
}

// The observer captures this, so it must be removed before the object goes; defaults_ has to
// outlive it.
MenuBarExtra::~MenuBarExtra() { defaults_.unobserve(observer_); }

void MenuBarExtra::followDefaults(const std::string& key) {
  if (key == kMenuBarShownKey) {
    // An unset default counts as shown. The early return below keeps shownChanged to real changes.
    const bool want = defaults_.boolean(kMenuBarShownKey).value_or(true);
    if (want == icon_.isVisible()) return;
    icon_.setVisible(want);
    if (want) startDotRun(MenuBarBadge(facts_, env_));
    emit shownChanged(want);
  } else if (key == kMenuBarStyleKey) {
    refresh();
  }
}

bool MenuBarExtra::shown() const { return icon_.isVisible(); }

void MenuBarExtra::setFacts(const DiskFacts& facts) {
  facts_ = facts;
  renderIcon();
  refresh();
}

void MenuBarExtra::renderIcon() {
  icon_.setIcon(TrayIcon(DisplayFatness(facts_), dot_, colours_));
}

bool MenuBarExtra::applyDot(std::optional<Badge> badge) {
  // On failure dot_ keeps its former value, so dot() never reports a badge that was not painted.
  if (!QSystemTrayIcon::isSystemTrayAvailable() || !icon_.isVisible())
    return false;
  dot_ = badge;
  renderIcon();
  return true;
}

std::optional<std::string> MenuBarExtra::styleText() const {
  const kit::MenuBarStyle style =
      kit::MenuBarStyleFromRaw(defaults_.text(kMenuBarStyleKey));
  return kit::StatusText::menuBar(style, facts_.avail, facts_.forecast);
}

void MenuBarExtra::refresh() {
  const std::optional<std::string> text = styleText();
  QString tip = QStringLiteral("Brevane: ") +
                QString::fromStdString(FreeSpaceLine(facts_));
  if (text) tip += QStringLiteral(" · ") + QString::fromStdString(*text);
  icon_.setToolTip(tip);
  const std::optional<Badge> badge = MenuBarBadge(facts_, env_);
  // Joins both inputs, for example "critical|60 GB" or "nil|", so a change in either one starts a
  // new run and unchanged facts do not.
  const std::string key = BadgeName(badge) + "|" + text.value_or("");
  if (key != dotKey_) {
    dotKey_ = key;
    startDotRun(badge);
  }
}

void MenuBarExtra::startDotRun(std::optional<Badge> badge) {
  // Cancels the pending retry of an earlier run, which would otherwise share the new run's count.
  dotTimer_.stop();
  wanted_ = badge;
  attempts_ = 1;
  if (!applyDot(badge)) dotTimer_.start(kDotRetryMs);
}

}  // namespace brevane::ui
