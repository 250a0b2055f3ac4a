/*
 * Decides whether an entry suits the running app and system, and whether and where an installed
 * bundle can be replaced. Minimum versions and os-release values go through the same number
 * parser, so both sides of a comparison treat odd text alike. The app's parent folder serves
 * twice: it must be writable, and the new copy is staged in it.
 */
#include "app/update/update_rules.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "agent/paths.h"

namespace brevane::kit::UpdateRules {
namespace {

// Reads a dotted version as three numbers: "24.04" gives 24, 4, 0 and "..12.." gives 12, 0, 0. A
// piece that is not wholly a number, or that overflows, counts as 0 but keeps its position.
std::array<std::int64_t, 3> Numbers(std::string_view dotted) {
  std::vector<std::int64_t> parts;
  std::size_t at = 0;
  while (at <= dotted.size()) {
    std::size_t dot = dotted.find('.', at);
    if (dot == std::string_view::npos) dot = dotted.size();
    const std::string_view piece = dotted.substr(at, dot - at);
    if (!piece.empty()) {
      std::int64_t n = 0;
      auto [end, ec] =
          std::from_chars(piece.data(), piece.data() + piece.size(), n);
      if (ec != std::errc() || end != piece.data() + piece.size()) n = 0;
      parts.push_back(n);
    }
    at = dot + 1;
  }
  // Appending three zeros whatever was found keeps the three reads below in bounds, even for an
  // empty text.
  parts.resize(parts.size() + 3, 0);
  return {parts[0], parts[1], parts[2]};
}

std::string ParentOf(const std::string& path) {
  return agent::CleanPath(path + "/..");
}

}  // namespace

bool offer(const AppcastEntry& entry, std::string_view bundleID,
           std::int64_t runningBuild, const OSVersion& os) {
  return entry.bundleID == bundleID && runningBuild < entry.build &&
         osAtLeast(entry.minMacOS, os);
}

bool osAtLeast(std::string_view minimum, const OSVersion& os) {
  const auto need = Numbers(minimum);
  if (os.major != need[0]) return os.major > need[0];
  if (os.minor != need[1]) return os.minor > need[1];
  return os.patch >= need[2];
}

std::string versionIDOf(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string value = line.substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

OSVersion osFromRelease(std::string_view text) {
  const auto n = Numbers(versionIDOf(text));
  return {n[0], n[1], n[2]};
}

std::string runningVersionID() {
  std::ifstream in("/etc/os-release");
  if (!in) in.open("/usr/lib/os-release");
  // If neither file opens, nothing is copied and the version ends up empty, which runningOS()
  // reads as 0.0.0.
  std::ostringstream text;
  text << in.rdbuf();
  return versionIDOf(text.str());
}

OSVersion runningOS() {
  const auto n = Numbers(runningVersionID());
  return {n[0], n[1], n[2]};
}

UpdateResult<std::string> destination(const std::string& app) {
  const std::string clean = agent::CleanPath(app);
  struct statvfs vfs {};
  // A failing statvfs, as for a path that does not exist, decides nothing here; the checks below
  // still apply.
  if (::statvfs(clean.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY) != 0) {
    return Refuse(UpdateError::mustMove());
  }
  if (clean.starts_with("/media/") || clean.starts_with("/run/media/")) {
    return Refuse(UpdateError::mustMove());
  }
  const std::string folder = ParentOf(app);
  if (::access(folder.c_str(), W_OK) != 0) {
    return Refuse(UpdateError::notWritable(folder));
  }
  return clean;
}

std::string stagingURL(const std::string& app) {
  return agent::JoinPath(ParentOf(app), ".Brevane.app.new");
}

}  // namespace brevane::kit::UpdateRules
