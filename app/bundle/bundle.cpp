/*
 * Works out a bundle's root from an executable's path and builds the other paths from it.
 * Everything hangs on root: without one, each path is none and isRelease is false.
 */
#include "app/bundle/bundle.h"

#include <filesystem>

#include "app/bundle/build_kind.h"
#include "app/bundle/info_dictionary.h"
#include "proc/spawn.h"

namespace brevane::ui {

namespace fs = std::filesystem;

Bundle Bundle::of(const std::string& executable) {
  Bundle b;
  b.executable = executable;
  const fs::path exe(executable);
  const fs::path macos = exe.parent_path();
  const fs::path contents = macos.parent_path();
  const fs::path root = contents.parent_path();
  // All three names must match: "/opt/Brevane.app/Contents/MacOS/Brevane" gives the root
  // "/opt/Brevane.app".
  if (macos.filename() == "MacOS" && contents.filename() == "Contents" &&
      root.extension() == ".app") {
    b.root = root.string();
  }
  return b;
}

Bundle Bundle::current() {
  Result<std::string> self = proc::SelfExe();
  // When the path cannot be read, the empty text matches no bundle and leaves root unset.
  return of(self ? *self : std::string());
}

std::optional<std::string> Bundle::infoPlist() const {
  if (!root) return std::nullopt;
  return *root + "/Contents/Info.plist";
}

bool Bundle::isRelease() const {
  const std::optional<std::string> plist = infoPlist();
  return plist && kit::BuildKind::isRelease(kit::InfoDictionary::at(*plist));
}

std::optional<std::string> Bundle::helper(const std::string& name) const {
  if (!root) return std::nullopt;
  // Only the path is built; whether the file exists is left to the caller.
  return *root + "/Contents/Helpers/" + name;
}

std::optional<std::string> Bundle::icons() const {
  if (!root) return std::nullopt;
  return *root + "/Contents/Resources/icons";
}

}  // namespace brevane::ui
