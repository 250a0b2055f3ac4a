// The steps every update path shares once a release is offered: the
// download staged beside the installed app, the staged copy verified, and
// the hand-off to brevane-updater, which swaps it in after the app ends.
// Each step writes what it did to the update log. Fetching is the caller's
// (a network client on a thread of its own); everything here blocks.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "app/update/update_signature.h"
#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::kit {

// Who the running app is, from its Info.plist; a missing or unreadable
// value reads as the defaults.
struct RunningApp {
  std::string bundleID = "app.brevane.Brevane";
  std::string version = "0";
  std::int64_t build = 0;
  bool operator==(const RunningApp&) const = default;

  // The identity of the bundle folder at root (none: a build folder).
  static RunningApp of(const std::optional<std::string>& root);
};

// A build number: an optional sign, then decimal digits only, no overflow.
std::optional<std::int64_t> ParseBuild(std::string_view text);

// Where one run of the update stands: the running app's bundle, the
// environment it passes on, and the build kind.
struct UpdatePlace {
  std::optional<std::string> app;  // the bundle folder; none in a build tree
  std::map<std::string, std::string> env;
  bool release = false;
  std::string tmp = "/tmp";  // the folder private working folders go in

  // Contents/Helpers/brevane-updater of the app.
  std::string helper() const;
  // The running process: its bundle, environment and $TMPDIR.
  static UpdatePlace current();
};

namespace UpdateInstall {

using Clock = std::function<std::chrono::system_clock::time_point()>;

// Copies the download at url into file (created 0600), failing as soon as
// more than cap bytes arrive.
using Download = std::function<UpdateResult<void>(
    const std::string& url, const std::string& file, std::int64_t cap)>;

// The development-build refusal, as an install error's text.
UpdateResult<void> refuseDevBuild(const UpdatePlace& place);

// Appends "<UTC time, whole seconds> <message>" to the update log in one
// write; a log that cannot be written loses the line quietly.
void log(const std::map<std::string, std::string>& env,
         std::string_view message, const Clock& clock = {});

// A new folder <tmp>/brevane-update-<UUID>, mode 0700.
UpdateResult<std::string> privateTempDir(const std::string& tmp);

// Removes what lies at a staging place: renamed first to a unique name
// beside it, so a brevane-updater still looking at the place finds nothing
// there rather than a copy half removed. Nothing there is success.
UpdateResult<void> removeStaged(const std::string& staged);

// The staged bundle at app is the signed release of entry: its own
// manifest holds, it meets the requirement (this app's signing key) and
// it says it is entry's bundle id, version and build.
UpdateResult<void> verifyStaged(
    const std::string& app, const AppcastEntry& entry,
    const std::optional<UpdateSignature::Requirement>& requirement);

// Downloads the entry's archive beside the feed, checks its length and
// SHA-256, unpacks it and copies its Brevane.app to the staging place,
// which it verifies; the staged copy's path. Nothing of the working folder
// is left, and nothing staged when a step fails. One staging at a time:
// a second one while another runs is refused.
UpdateResult<std::string> stage(
    const AppcastEntry& entry, const std::string& feedURL,
    const UpdatePlace& place, const Download& download,
    const std::optional<UpdateSignature::Requirement>& requirement,
    const Clock& clock = {});

// Asks brevane-updater whether it takes the staged copy, then starts it
// detached: [--no-relaunch] PID DEST STAGED, errors to the update log.
// Once one copy is handed over, no other staging or hand-off of this
// process starts: the updater owns the staging place until it swaps.
UpdateResult<void> handOff(const std::string& staged, bool relaunch,
                           const UpdatePlace& place, const Clock& clock = {});

// Whether this process has handed a copy to the updater.
bool handedOff();

}  // namespace UpdateInstall
}  // namespace brevane::kit
