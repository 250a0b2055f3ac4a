#include "ui/build_kind_stand_in.h"

#include <plist/plist.h>
#include <sys/stat.h>

#include <limits>

#include "codesig/running_bundle.h"
#include "files/temp_file.h"
#include "ui/bundle.h"

namespace brevane::ui {

bool ReleaseStamped(const std::optional<std::string>& infoPlist) {
  if (!infoPlist) return false;
  // An information dictionary is a few hundred bytes.
  Result<std::string> bytes = files::ReadFile(*infoPlist, 1 << 20);
  if (!bytes || bytes->size() > std::numeric_limits<std::uint32_t>::max())
    return false;
  plist_t root = nullptr;
  plist_from_memory(bytes->data(), static_cast<std::uint32_t>(bytes->size()),
                    &root);
  if (root == nullptr) return false;
  bool release = false;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t item = plist_dict_get_item(root, "BrevaneRelease");
    if (item != nullptr && plist_get_node_type(item) == PLIST_BOOLEAN) {
      std::uint8_t value = 0;
      plist_get_bool_val(item, &value);
      release = value != 0;
    }
  }
  plist_free(root);
  return release;
}

bool IsDevBuild(const kit::EnvLookup& env, bool release) {
  if (release) return false;
  return env("BREVANE_DEV_REAL") != "1";
}

std::string CurrentBuildIdentity() {
  // A signed bundle is known by its signer's team, which survives updates;
  // a bundle whose signature fails is not trusted to name one.
  const Bundle bundle = Bundle::current();
  if (auto sig = codesig::RunningBundleSignature(bundle.executable);
      sig && *sig) {
    return "team:" + (*sig)->team;
  }
  // The bundle's main executable, whichever of the app's programs asks.
  const std::string main = bundle.root
                               ? *bundle.root + "/Contents/MacOS/Brevane"
                               : std::string("/proc/self/exe");
  struct stat st {};
  if (::stat(main.c_str(), &st) != 0) return "inode:0";
  return "inode:" + std::to_string(st.st_ino);
}

}  // namespace brevane::ui
