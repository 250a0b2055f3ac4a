// Opening a folder by path without following a symbolic link anywhere in
// the path, also for paths longer than the system's path limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bridge/record.h"
#include "errors/error.h"

namespace brevane::bridge {

// "directory identity changed": the folder at the path is not the one the
// caller expected. Recognised by identity (Error::Is).
const Error& ErrIdentityChanged();

struct OpenedDir {
  int fd = -1;
  DirID id;
};

// Opens the folder read-only (O_DIRECTORY, close-on-exec), refusing a
// symbolic link in any component with ELOOP. When expected_ino is not 0 the
// folder must have the identity (expected_dev, expected_ino), else the
// descriptor is closed and ErrIdentityChanged returned; *found, when given,
// then receives the identity found. No error leaves a descriptor open.
Result<OpenedDir> OpenDir(std::string_view path, std::uint64_t expected_dev,
                          std::uint64_t expected_ino, DirID* found = nullptr);

// Opens the subfolder `name` of the open folder `parent`: one component,
// O_NOFOLLOW, so a symbolic link there fails with ELOOP and no link is
// followed anywhere (the parent is already open). The identity check and
// *found are as in OpenDir. A name that is not one component ("", ".",
// "..", or one holding "/") fails with EINVAL. This is what makes a deep
// walk cost time linear in its depth: reopening every folder by its whole
// path walks every component above it again.
Result<OpenedDir> OpenDirAt(int parent, std::string_view name,
                            std::uint64_t expected_dev,
                            std::uint64_t expected_ino, DirID* found = nullptr);

// An open folder kept so that its subfolders open relative to it
// (OpenDirAt); the descriptor closes when the last holder lets go.
using HeldDir = std::shared_ptr<const int>;

// Takes fd into a HeldDir while fewer folders than HeldDirCap are held;
// otherwise returns none and fd stays the caller's to close. The cap keeps
// a walk of a wide and deep tree within the process's descriptor limit:
// folders beyond it are opened by path.
HeldDir HoldDir(int fd);
// Folders held now.
int HeldDirs();
// The cap: half the descriptor limit (RLIMIT_NOFILE) less 256 left for
// everything else, at most 4,096. SetHeldDirCap replaces it (tests).
int HeldDirCap();
void SetHeldDirCap(int cap);

// The longest path the kernel takes in one call, with its zero byte.
inline constexpr std::size_t kPathMax = 4096;

// One piece of a long path: a path shorter than kPathMax is a single piece
// with an empty rest; otherwise the piece ends at the last "/" at a byte
// position of at most kPathMax - 2 and the rest follows it with its leading
// slashes removed. A path with no such "/" gives ENAMETOOLONG (errno).
struct PathChunk {
  std::string_view piece;
  std::string_view rest;
  int err = 0;
};
PathChunk SplitPathChunk(std::string_view path);

// Opens `path` relative to `at` (AT_FDCWD or a folder descriptor) one
// component at a time with O_NOFOLLOW: the way to refuse symbolic links on
// kernels without openat2. Returns the descriptor or -errno.
int OpenDirByComponents(int at, std::string_view path);

// Whether openat2(RESOLVE_NO_SYMLINKS) is in use (false after the kernel
// answered ENOSYS once).
bool HaveOpenat2();

}  // namespace brevane::bridge
