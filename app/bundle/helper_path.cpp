/*
 * Picks the engine executable by trying the bundle, the variable and the folders above the program
 * in that order, returning at the first hit.
 */
#include "app/bundle/helper_path.h"

#include <unistd.h>

#include <filesystem>

#include "app/bundle/bundle.h"

namespace brevane::model {

namespace fs = std::filesystem;

namespace {
bool Executable(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string HelperPath(const std::string& selfExe, const kit::EnvLookup& env) {
  const ui::Bundle bundle = ui::Bundle::of(selfExe);
  if (std::optional<std::string> helper = bundle.helper("brevane");
      helper && Executable(*helper)) {
    return *helper;
  }
  if (std::optional<std::string> bin = env("BREVANE_BIN")) return *bin;
  fs::path dir = fs::path(selfExe).parent_path();
  // For /b/app/test this looks in /b/app, then /b, then /.
  for (; !dir.empty(); dir = dir.parent_path()) {
    std::error_code ec;
    if (fs::exists(dir / "CMakeCache.txt", ec)) {
      return (dir / "brevane").lexically_normal().string();
    }
    // The root's parent is the root itself, so without this stop the loop would not end.
    if (dir == dir.root_path()) break;
  }
  // Nothing found: the program's own folder, so the error names a path.
  return (fs::path(selfExe).parent_path() / "brevane").string();
}

}  // namespace brevane::model
