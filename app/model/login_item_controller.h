// The login item: Brevane opened at login through the desktop's autostart
// folder, $XDG_CONFIG_HOME/autostart/app.brevane.Brevane.desktop
// (~/.config/autostart when the variable is not absolute), an entry for
// the bundle's Contents/MacOS/Brevane written as the applications entry
// is. A release registers it once, on its first launch; the Settings
// window turns it on and off. Test and development runs never touch it.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/bundle/env_lookup.h"
#include "app/settings/user_defaults.h"
#include "errors/error.h"

namespace brevane::model {

class LoginItemController : public QObject {
  Q_OBJECT

 public:
  enum class Status { notRegistered, enabled, requiresApproval, notFound };
  // Set on the first launch that may register; never cleared.
  static constexpr char kRegisteredKey[] = "loginItemRegistered";
  // The desktop entry's text for an executable (ui::DesktopEntryText).
  using EntryText = std::function<Result<std::string>(std::string_view)>;

  // bundleRoot: the folder ending in ".app", none outside a bundle.
  LoginItemController(std::optional<std::string> bundleRoot,
                      EntryText entryText, kit::EnvLookup env, bool release,
                      QObject* parent = nullptr);

  // The autostart entry's path.
  static std::string autostartFile(const kit::EnvLookup& env);

  // As last read from the autostart folder.
  Status status() const { return preview.value_or(status_); }
  // Why the last change failed; none after a change that worked.
  const std::optional<std::string>& problem() const { return problem_; }
  bool editable() const;

  // Reads the status again (the Settings window asks at each show).
  void refresh();
  // Writes (on) or removes (off) the entry, then reads the status.
  void set(bool on);
  // The first launch of a run that may register: marks it in defaults,
  // then registers, once; a failure is not retried.
  void firstLaunch(kit::UserDefaults& defaults);

  std::optional<Status> preview;

 signals:
  void changed();

 private:
  // The bundle's entry program, when in a bundle.
  std::optional<std::string> executable() const;
  Status read() const;
  Status change(bool on);

  std::optional<std::string> bundleRoot_;
  EntryText entryText_;
  kit::EnvLookup env_;
  bool release_;
  Status status_ = Status::notFound;
  std::optional<std::string> problem_;
};

}  // namespace brevane::model
