/*
 * Builds the string that identifies the running build. current asks for the signing team and the
 * executable's inode and hands both to make, where the team wins. The inode comes from one agreed
 * file per bundle, so the bundle's programs arrive at the same string.
 */
#include "app/bundle/build_identity.h"

#include <sys/stat.h>

#include "app/bundle/info_dictionary.h"

namespace brevane::kit::BuildIdentity {

std::filesystem::path mainExecutable(const std::filesystem::path& running) {
  const std::optional<std::filesystem::path> contents =
      InfoDictionary::bundleContents(running);
  if (!contents) return running;
  return *contents / "MacOS" / "Brevane";
}

std::uint64_t executableInode() {
  // Outside a bundle, stat follows /proc/self/exe to the running file even
  // when it was replaced on disk since it started.
  std::filesystem::path file = "/proc/self/exe";
  const std::optional<std::filesystem::path> running =
      InfoDictionary::runningExecutable();
  if (running && InfoDictionary::bundleContents(*running)) {
    file = mainExecutable(*running);
  }
  struct stat st {};
  // 0 stands for "unknown", so an unsigned build then gets "inode:0".
  if (::stat(file.c_str(), &st) != 0) return 0;
  return st.st_ino;
}

std::string make(std::optional<std::string_view> team, std::uint64_t inode) {
  // An empty team counts as none; otherwise such builds would all share the bare "team:".
  if (team && !team->empty()) return "team:" + std::string(*team);
  return "inode:" + std::to_string(inode);
}

std::string current() {
  const std::optional<std::string> signer = ownTeam();
  return make(signer ? std::optional<std::string_view>(*signer) : std::nullopt,
              executableInode());
}

std::string migrated(std::uint64_t storedInode, std::string_view current) {
  // With stored inode 7, "team:X" stays "team:X", but "inode:42" gives "inode:7".
  if (current.starts_with("team:")) return std::string(current);
  return "inode:" + std::to_string(storedInode);
}

}  // namespace brevane::kit::BuildIdentity
