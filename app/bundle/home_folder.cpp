/*
 * Asks the environment for the home folder first and the password database second.
 */
#include "app/bundle/home_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace brevane::model {

std::string HomeFolder(const kit::EnvLookup& env) {
  if (std::optional<std::string> home = env("HOME"); home && !home->empty()) {
    return *home;
  }
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with found left null, so the status alone is not enough.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) ==
          0 &&
      found != nullptr && found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

}  // namespace brevane::model
