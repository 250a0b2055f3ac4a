/*
 * Keeps one desktop autostart entry in step with a login setting, with the file on disk deciding
 * the status: status_ holds what read() last concluded from it, not what was asked for. Both set()
 * and firstLaunch() go through change(), which writes or removes the entry and ends in read(),
 * whether or not that worked. change() only ever sets problem_, so its callers clear it beforehand
 * or put the old value back afterwards.
 */
#include "app/model/login_item_controller.h"

#include <filesystem>
#include <sstream>

#include "app/settings/settings_writes.h"
#include "files/temp_file.h"

namespace brevane::model {
namespace {

// An entry is a few hundred bytes; a larger file is not ours to read whole.
constexpr std::uint64_t kMaxEntryBytes = 64u << 10;

// The line of the entry's text that starts with prefix, without it.
std::optional<std::string> Line(const std::string& text,
                                std::string_view prefix) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // The first match wins. "Hidden=true" gives "true" for the prefix "Hidden=", and a bare
    // "Hidden=" gives an empty string, which differs from the nullopt of a missing line.
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace

LoginItemController::LoginItemController(std::optional<std::string> bundleRoot,
                                         EntryText entryText,
                                         kit::EnvLookup env, bool release,
                                         QObject* parent)
    : QObject(parent),
      bundleRoot_(std::move(bundleRoot)),
      entryText_(std::move(entryText)),
      env_(std::move(env)),
      release_(release) {
  status_ = read();
}

std::string LoginItemController::autostartFile(const kit::EnvLookup& env) {
  std::string config = env("HOME").value_or("") + "/.config";
  // A relative or empty value is ignored, as the base directory standard asks.
  if (auto xdg = env("XDG_CONFIG_HOME"); xdg && xdg->starts_with('/'))
    config = *xdg;
  return config + "/autostart/app.brevane.Brevane.desktop";
}

bool LoginItemController::editable() const {
  // A preview shows the control as editable although set() then does nothing.
  return preview.has_value() || kit::SettingsWrites::loginItem(env_, release_);
}

std::optional<std::string> LoginItemController::executable() const {
  if (!bundleRoot_) return std::nullopt;
  return *bundleRoot_ + "/Contents/MacOS/Brevane";
}

LoginItemController::Status LoginItemController::read() const {
  const auto exe = executable();
  if (!exe) return Status::notFound;
  // Bounded and regular files only, as every file the app reads.
  const Result<std::string> text =
      files::ReadFile(autostartFile(env_), kMaxEntryBytes);
  // A missing file and an unreadable one count alike.
  if (!text) return Status::notRegistered;
  const auto hidden = Line(*text, "Hidden=");
  const auto gnome = Line(*text, "X-GNOME-Autostart-enabled=");
  // A missing line equals neither text, so an entry without these keys counts as on.
  if (hidden == "true" || gnome == "false") return Status::notRegistered;
  // Another copy's entry (or one the user edited) is not this copy's.
  const Result<std::string> ours = entryText_(*exe);
  if (!ours || Line(*text, "Exec=") != Line(*ours, "Exec="))
    return Status::notRegistered;
  return Status::enabled;
}

void LoginItemController::refresh() {
  status_ = read();
  emit changed();
}

LoginItemController::Status LoginItemController::change(bool on) {
  const std::string file = autostartFile(env_);
  if (!on) {
    std::error_code ec;
    // Removing a file that isn't there sets no error, so turning the item off twice is no problem.
    std::filesystem::remove(file, ec);
    if (ec) {
      problem_ =
          "Couldn't change the login item: " + file + ": " + ec.message();
    }
    return read();
  }
  const auto exe = executable();
  if (!exe) {
    problem_ = "Couldn't change the login item: the app is not in a bundle";
    return read();
  }
  // Built before the folder is made, so a path the writer refuses leaves nothing on disk.
  Result<std::string> text = entryText_(*exe);
  if (!text) {
    problem_ = "Couldn't change the login item: " + text.error().message();
    return read();
  }
  const std::string dir = std::filesystem::path(file).parent_path().string();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    problem_ = "Couldn't change the login item: " + dir + ": " + ec.message();
    return read();
  }
  if (brevane::Status s = files::WriteAtomic(file, *text, 0644); !s) {
    problem_ = "Couldn't change the login item: " + s.error().message();
  }
  return read();
}

void LoginItemController::set(bool on) {
  if (preview || !kit::SettingsWrites::loginItem(env_, release_)) return;
  problem_.reset();
  status_ = change(on);
  emit changed();
}

void LoginItemController::firstLaunch(kit::UserDefaults& defaults) {
  // Checked ahead of the mark, so a run that may not register leaves the key unset.
  if (!kit::SettingsWrites::loginItem(env_, release_)) return;
  if (defaults.boolean(kRegisteredKey).value_or(false)) return;
  // Marked first: a failed registration is not tried again, and a user who
  // later turns the item off keeps it off.
  (void)defaults.setBoolean(kRegisteredKey, true);
  // Put back after the change, so a failed automatic registration shows in the status but not in
  // problem().
  std::optional<std::string> kept = problem_;
  status_ = change(true);
  problem_ = std::move(kept);
  emit changed();
}

}  // namespace brevane::model
