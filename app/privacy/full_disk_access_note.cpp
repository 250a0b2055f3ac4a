/*
 * Reads the agent's access record from disk and accepts it only if its inode matches the
 * executable's, and separately keeps the names of the two dismissal keys. agentGranted is static
 * and reads the files again on each call, so it depends on neither the keys nor reset.
 */
#include "app/privacy/full_disk_access_note.h"

#include <sys/stat.h>

#include "app/bundle/update_log.h"
#include "app/records/json_file.h"

namespace brevane::kit {

FullDiskAccessNote::FullDiskAccessNote(const EnvLookup& env,
                                       std::shared_ptr<UserDefaults> store)
    : store_(std::move(store)) {
  std::string scope;
  // A scope that is set but empty still adds the dot, so its keys differ from the unscoped ones.
  if (auto s = env("BREVANE_TEST_SCOPE")) scope = "." + *s;
  key_ = "app.brevane.fda-note.dismissed-id" + scope;
  legacyKey_ = "app.brevane.fda-note.dismissed-build" + scope;
}

std::optional<bool> FullDiskAccessNote::agentGranted(const EnvLookup& env) {
  const std::string store = storeFolder(env);
  // Written by the agent: every member is checked for its type.
  Result<Json> record = ReadJSONFile(store + "/access.json");
  if (!record || !record->is_object()) return std::nullopt;
  const auto granted = record->find("full_disk_access");
  if (granted == record->end() || !granted->is_boolean()) return std::nullopt;
  const auto known = record->find("full_disk_access_known");
  // Only a plain false discards the record; a missing member or one of another type is passed
  // over.
  if (known != record->end() && known->is_boolean() && !known->get<bool>()) {
    return std::nullopt;
  }
  const auto inode = record->find("inode");
  // The parser stores a non-negative integer as unsigned, so -1 or a quoted number stops here.
  if (inode == record->end() || !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  struct stat st {};
  if (::stat((store + "/bin/brevane").c_str(), &st) != 0) return std::nullopt;
  // A new executable moved into place has another inode, which ends the old record's validity.
  if (inode->get<std::uint64_t>() != st.st_ino) return std::nullopt;
  return granted->get<bool>();
}

void FullDiskAccessNote::reset() {
  (void)store_->remove(key_);
  (void)store_->remove(legacyKey_);
}

}  // namespace brevane::kit
