#include "agent/paths.h"
#include "protect/folders.h"
#include "store/canonical.h"

namespace brevane::store {

Result<std::string> Canonical(std::string_view path) {
  // Without a home folder no folder counts as protected.
  std::string home = agent::HomeDir().value_or(std::string());
  return Canonical(path, home, [](const std::string& h, const std::string& p) {
    return protect::Folder(h, p).folder;
  });
}

}  // namespace brevane::store
