/*
 * Maps a root, a volume and a creation time to a place on disk and back, and guards each root with
 * a lock file. NewPath joins Base, VolumeHex, RootKey and Stamp into one path; RootDirs later
 * finds the same directories by looking for that key under every name in Base, and Indexes lists
 * one of them. The lock methods share no state beyond Base: they go through LockPath, so equal
 * root strings meet at the same file.
 */
#include "store/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "agent/paths.h"
#include "files/temp_file.h"
#include "store/dirs.h"
#include "store/root_key.h"

namespace brevane::store {
namespace {

// The high half of a byte comes first, so 0xab gives "ab" and 16 bytes fill the 32 reserved
// characters.
std::string VolumeHex(const VolumeUUID& volume) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : volume) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
  return out;
}

// Follows symbolic links, so a link to a directory counts. A stat that fails for whatever reason
// reads as false.
bool IsDir(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

const Error& ErrNoIndex() {
  static const Error kNoIndex = Error::Sentinel("no index for this root");
  return kNoIndex;
}

Result<std::string> Stamp(Time created) {
  const std::int64_t ns = created.time_since_epoch().count();
  if (ns < 0) return Fail("store: creation time before 1970");
  // With negatives refused, the text holds digits only and the subtraction below cannot wrap:
  // 1000000000 has 10 digits and gets 9 zeros in front.
  std::string digits = std::to_string(ns);
  // Nanoseconds of a signed 64-bit time never exceed 19 digits.
  return std::string(19 - digits.size(), '0') + digits;
}

std::optional<Time> StampOf(std::string_view name) {
  constexpr std::size_t kDigits = 19;
  if (name.size() != kDigits + 4 || !name.ends_with(".bvx")) {
    return std::nullopt;
  }
  std::int64_t ns = 0;
  const char* end = name.data() + kDigits;
  auto [at, ec] = std::from_chars(name.data(), end, ns);
  // Each test refuses something else: ec a number too large, such as nineteen nines; at a
  // non-digit partway, as in "12x"; the last a minus sign, which from_chars accepts.
  if (ec != std::errc() || at != end || ns < 0) return std::nullopt;
  return Time(std::chrono::nanoseconds(ns));
}

std::string SiblingPath(std::string_view index_path, std::string_view ext) {
  std::string out(index_path);
  if (out.ends_with(".bvx")) out.resize(out.size() - 4);
  out += ext;
  return out;
}

Result<std::string> Store::NewPath(std::string_view root, Time created,
                                   const VolumeUUID& volume) const {
  auto stamp = Stamp(created);
  if (!stamp) return stamp;
  std::string dir =
      agent::JoinPath(agent::JoinPath(Base, VolumeHex(volume)), RootKey(root));
  // Runs after the stamp is known to be good, so a time before 1970 leaves no directories behind.
  if (auto made = MakeDirs(dir); !made) return std::unexpected(made.error());
  return dir + "/" + *stamp + ".bvx";
}

Result<std::vector<std::string>> Store::RootDirs(std::string_view root) const {
  auto volumes = ReadDirNames(Base);
  if (!volumes) {
    // No store yet: no directories.
    if (volumes.error().sys_errno() == ENOENT) {
      return std::vector<std::string>{};
    }
    return std::unexpected(volumes.error());
  }
  const std::string key = RootKey(root);
  std::vector<std::string> dirs;
  for (const std::string& volume : *volumes) {
    std::string dir = Base + "/" + volume + "/" + key;
    // Drops names in Base that have no directory for this key, such as scratch directories or
    // volumes that hold only other roots.
    if (IsDir(dir)) dirs.push_back(std::move(dir));
  }
  return dirs;
}

Result<std::vector<std::string>> Indexes(const std::string& dir) {
  auto names = ReadDirNames(dir);
  if (!names) return std::unexpected(names.error());
  std::vector<std::string> paths;
  for (const std::string& name : *names) {
    if (name.starts_with('.') || !name.ends_with(".bvx")) continue;
    paths.push_back(dir + "/" + name);
  }
  // Descending text order is newest first only because stamps are padded to one width.
  std::ranges::sort(paths, std::greater<>());
  return paths;
}

std::string Store::LockPath(std::string_view root) const {
  std::string home = files::DirName(agent::CleanPath(Base));
  return agent::JoinPath(home, "locks") + "/" + RootKey(root) + ".lock";
}

Result<RootLock> Store::LockRoot(std::string_view root, bool wait) const {
  return LockFileAt(LockPath(root), wait);
}

bool Store::RootLocked(std::string_view root) const {
  auto lock = LockRoot(root, false);
  if (lock) return false;  // free: released again as it goes out of scope
  // Failures other than a busy lock also read as not locked.
  return lock.error().Is(ErrLockBusy());
}

std::optional<Holder> Store::LockHolder(std::string_view root) const {
  return ReadHolder(LockPath(root));
}

}  // namespace brevane::store
