/*
 * Finds who owns a folder and moves a root process over to that user. BecomeOwnerOf takes the ids
 * from OwnerOf, changes groups before the user, and ends with SetCaps. That order is needed
 * because each step uses privileges that a later one gives up.
 */
#include "recorder/owner.h"

#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace brevane::recorder {
namespace {

// A uid without an entry and a failed lookup both give an empty name, so a missing name never
// fails OwnerOf.
std::string NameOf(uid_t uid) {
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0 ||
      found == nullptr) {
    return "";
  }
  return pw.pw_name;
}

// Sets the effective and permitted sets to caps (as far as the permitted
// set holds them) and empties the inheritable set.
Status SetCaps(std::uint64_t caps) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (::syscall(SYS_capget, &header, data) != 0) {
    return FailErrno(errno, "capget");
  }
  // capset refuses permitted bits the process lacks, so those are dropped here without an error.
  // The low word holds capabilities 0 to 31, the high word the rest.
  caps &= static_cast<std::uint64_t>(data[0].permitted) |
          static_cast<std::uint64_t>(data[1].permitted) << 32;
  for (int i = 0; i < 2; ++i) {
    const auto word = static_cast<std::uint32_t>(caps >> (32 * i));
    data[i].effective = word;
    data[i].permitted = word;
    data[i].inheritable = 0;
  }
  if (::syscall(SYS_capset, &header, data) != 0) {
    return FailErrno(errno, "capset");
  }
  return {};
}

}  // namespace

Result<Owner> OwnerOf(const std::string& path) {
  std::string at = path.empty() ? "/" : path;
  for (;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0) {
      return Owner{st.st_uid, st.st_gid, NameOf(st.st_uid)};
    }
    // Only a missing path leads on to the parent; other errors, such as denied access, are
    // returned.
    if (errno != ENOENT && errno != ENOTDIR) {
      return FailErrno(errno, "stat " + at);
    }
    const std::size_t slash = at.find_last_of('/');
    if (slash == std::string::npos || at == "/") {
      return FailErrno(ENOENT, "stat " + path);
    }
    // "/a/b" is followed by "/a", then "/". A relative path with no slash left ends in ENOENT
    // above.
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

Result<bool> BecomeOwnerOf(const std::string& dir) {
  if (::geteuid() != 0) return false;
  auto owner = OwnerOf(dir);
  if (!owner) return std::unexpected(owner.error());
  if (owner->uid == 0) return false;
  // Keeps the permitted set across the change of user; the effective set
  // is restored below.
  if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) {
    return FailErrno(errno, "prctl(PR_SET_KEEPCAPS)");
  }
  // Must come before setresuid, which clears the effective set and with it the right to change
  // groups.
  if (::setgroups(0, nullptr) != 0) return FailErrno(errno, "setgroups");
  if (::setresgid(owner->gid, owner->gid, owner->gid) != 0) {
    return FailErrno(errno, "setresgid");
  }
  if (::setresuid(owner->uid, owner->uid, owner->uid) != 0) {
    return FailErrno(errno, "setresuid");
  }
  (void)::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  // The permitted set still holds what root had; cutting it to these two also removes the means to
  // switch back.
  constexpr std::uint64_t kCaps =
      (1ull << CAP_SYS_ADMIN) | (1ull << CAP_DAC_READ_SEARCH);
  if (Status s = SetCaps(kCaps); !s) return std::unexpected(s.error());
  return true;
}

}  // namespace brevane::recorder
