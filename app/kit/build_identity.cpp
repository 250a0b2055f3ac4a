#include "kit/build_identity.h"

#include <sys/stat.h>

namespace brevane::kit::BuildIdentity {

std::uint64_t executableInode() {
  // stat follows the link to the running file, even one replaced on disk
  // since it started.
  struct stat st {};
  if (::stat("/proc/self/exe", &st) != 0) return 0;
  return st.st_ino;
}

std::string make(std::optional<std::string_view> team, std::uint64_t inode) {
  if (team && !team->empty()) return "team:" + std::string(*team);
  return "inode:" + std::to_string(inode);
}

std::string current() {
  const std::optional<std::string> signer = ownTeam();
  return make(signer ? std::optional<std::string_view>(*signer) : std::nullopt,
              executableInode());
}

std::string migrated(std::uint64_t storedInode, std::string_view current) {
  if (current.starts_with("team:")) return std::string(current);
  return "inode:" + std::to_string(storedInode);
}

}  // namespace brevane::kit::BuildIdentity
