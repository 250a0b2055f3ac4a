/*
 * Merges the default roots into an existing settings file as one read, change and replace under
 * the settings lock. The document goes from ReadConfigObject through updates of two keys to
 * WriteFileAtomic, so its other keys are carried over. A stored version of 2 or more ends the run
 * with nothing written.
 */
#include "agent/config_migrate.h"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <set>

#include "agent/config.h"
#include "agent/config_lock.h"
#include "agent/config_object.h"
#include "agent/paths.h"
#include "agent/write_file.h"

namespace brevane::agent {

inline constexpr int kDefaultRootsVersion = 2;

Result<bool> MigrateConfig(const std::string& store_dir,
                           const std::string& home) {
  using nlohmann::json;
  // Checked before locking so that a store without settings gets no lock
  // file either; checked again under the lock by the read.
  struct stat st {};
  if (::stat(ConfigPath(store_dir).c_str(), &st) != 0) {
    if (errno == ENOENT) return false;
    return FailErrno(errno, "stat " + ConfigPath(store_dir));
  }
  auto lock = LockConfig(store_dir);
  if (!lock) return std::unexpected(lock.error());
  // The file can vanish while LockConfig waits; ReadConfigObject would then give an empty object
  // and a new file would be written.
  if (::stat(ConfigPath(store_dir).c_str(), &st) != 0 && errno == ENOENT) {
    return false;
  }
  auto object = ReadConfigObject(store_dir);
  if (!object) return std::unexpected(object.error());

  if (auto v = object->find("defaultRootsVersion");
      v != object->end() && v->is_number() &&
      v->get<double>() >= kDefaultRootsVersion) {
    return false;
  }
  json roots = json::array();
  if (auto r = object->find("roots"); r != object->end() && r->is_array()) {
    roots = *r;
  }
  std::set<std::string> have;
  for (const json& item : roots) {
    if (item.is_string()) {
      have.insert(CleanPath(ExpandHome(item.get<std::string>(), home)));
    }
  }
  for (const std::string& root : DefaultRoots()) {
    // insert reports false for a root already listed: with home /home/ann, an entry "/home/ann/"
    // keeps "~" from being added.
    if (have.insert(CleanPath(ExpandHome(root, home))).second) {
      roots.push_back(root);
    }
  }
  (*object)["roots"] = std::move(roots);
  (*object)["defaultRootsVersion"] = kDefaultRootsVersion;
  if (Status s = WriteFileAtomic(ConfigPath(store_dir),
                                 EncodeConfigObject(*object, false), 0600);
      !s) {
    return std::unexpected(s.error());
  }
  return true;
}

}  // namespace brevane::agent
