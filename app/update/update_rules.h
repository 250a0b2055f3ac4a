// Whether a release fits the running build, and whether the installed app
// can be updated where it stands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "release/appcast.h"
#include "release/update_error.h"

namespace brevane::kit {

struct OSVersion {
  std::int64_t major = 0, minor = 0, patch = 0;
  bool operator==(const OSVersion&) const = default;
};

namespace UpdateRules {

// Same bundle id, a larger build, and an OS at least the entry's minimum.
bool offer(const AppcastEntry& entry, std::string_view bundleID,
           std::int64_t runningBuild, const OSVersion& os);

// Pieces of the dotted minimum are read as decimal numbers (anything else
// counts as 0, empty pieces are dropped) and compared as major, minor,
// patch; an empty minimum is always met.
bool osAtLeast(std::string_view minimum, const OSVersion& os);

// The running system's version: VERSION_ID of /etc/os-release ("12",
// "24.04"), read as osAtLeast reads a minimum; 0 when missing.
OSVersion runningOS();
OSVersion osFromRelease(std::string_view osRelease);
// The VERSION_ID of an os-release text as written ("24.04"), unquoted;
// empty when missing.
std::string versionIDOf(std::string_view osRelease);
std::string runningVersionID();

// The app's path, cleaned, when it can be updated in place: `mustMove`
// on a read-only file system or under /media/ or /run/media/ (removable
// media); `notWritable` with the folder holding the app (as passed) when
// this user cannot write to it.
UpdateResult<std::string> destination(const std::string& app);

// The staging place beside the app: its folder + ".Brevane.app.new".
std::string stagingURL(const std::string& app);

}  // namespace UpdateRules
}  // namespace brevane::kit
