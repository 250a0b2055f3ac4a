/*
 * Loads the cached facts and tolerates damage to them. ReadVolume opens the file, checks its size
 * and passes the bytes to DecodeVolume, which looks up a fixed set of keys and decodes each on its
 * own. A broken document gives an empty cache and a broken fact loses only itself; in both cases
 * the error is returned beside the cache and not in place of it. Keys outside the set are ignored.
 */
#include "agent/volume_cache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "cli/json_parse.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::agent {
namespace {

// The agent writes a few kilobytes; a huge file is damage, not facts.
constexpr std::size_t kMaxVolumeFile = 4 << 20;
// The deepest value is a container's list of roles: five levels.
constexpr int kMaxVolumeDepth = 8;

// Reads one time field; absent or null is zero.
bool TimeField(const nlohmann::json& obj, const char* key, cli::Time& out) {
  auto it = obj.find(key);
  // Success without touching `out`, which keeps the default the caller gave it; false is kept for
  // a value that is present but unusable.
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  auto t = cli::ParseRFC3339(it->get_ref<const std::string&>());
  if (!t) return false;
  out = *t;
  return true;
}

bool TextField(const nlohmann::json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// Decodes into a local and moves it out only at the end, so a fact with one bad field leaves `out`
// untouched and is never half filled.
bool DecodeFact(const nlohmann::json& obj, Fact& out) {
  if (!obj.is_object()) return false;
  Fact f;
  if (!TimeField(obj, "last_attempt", f.LastAttempt) ||
      !TimeField(obj, "at", f.At) || !TextField(obj, "source", f.Source) ||
      !TextField(obj, "error", f.Error) ||
      !TextField(obj, "reason", f.Reason)) {
    return false;
  }
  // Any JSON type is accepted as the value, which is why Text checks for a string before
  // converting.
  if (auto it = obj.find("value"); it != obj.end()) f.Value = *it;
  out = std::move(f);
  return true;
}

}  // namespace

std::string VolumeCache::Text(const Fact& fact) {
  return fact.Value.is_string() ? fact.Value.get<std::string>() : std::string();
}

std::string VolumePath(const std::string& store_dir) {
  return store_dir + "/volume.json";
}

VolumeRead DecodeVolume(std::string_view text) {
  VolumeRead out;
  auto doc = cli::ParseJSON(text, kMaxVolumeDepth);
  if (!doc) {
    out.error = Error("volume.json: " + doc.error().message());
    return out;
  }
  if (!doc->is_object()) {
    out.error = Error("volume.json: not a JSON object");
    return out;
  }
  const std::array<std::pair<const char*, Fact*>, 8> facts{{
      {"apfs", &out.cache.apfs},
      {"data_uuid", &out.cache.data_uuid},
      {"snapshots", &out.cache.snapshots},
      {"swap_used", &out.cache.swap_used},
      {"go_env", &out.cache.go_env},
      {"gocache", &out.cache.gocache},
      {"gomodcache", &out.cache.gomodcache},
      {"purgeable", &out.cache.purgeable},
  }};
  for (const auto& [key, fact] : facts) {
    auto it = doc->find(key);
    if (it == doc->end() || it->is_null()) continue;
    // DecodeFact has to stand first in this condition: with the operands swapped, the facts after
    // the first bad one would never be decoded. The first error is the one kept.
    if (!DecodeFact(*it, *fact) && !out.error) {
      out.error = Error(std::string("volume.json: fact ") + key +
                        ": fields of the wrong type");
    }
  }
  return out;
}

VolumeRead ReadVolume(const std::string& store_dir) {
  const std::string path = VolumePath(store_dir);
  struct stat st;
  auto fd = files::OpenOwnFile(path, &st);
  if (!fd) return {{}, fd.error()};
  // Closes the descriptor on each of the returns below.
  files::Fd owned(*fd);
  // Checked before the buffer is allocated, so the file's size cannot demand an arbitrary amount
  // of memory.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxVolumeFile) {
    return {{}, Error("volume.json: larger than 4 MiB")};
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  if (Status r = files::ReadAt(owned.get(), text.data(), text.size(), 0); !r) {
    return {{}, r.error()};
  }
  return DecodeVolume(text);
}

}  // namespace brevane::agent
