#include "store/canonical.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "agent/paths.h"

namespace brevane::store {
namespace {

// All symbolic links of an absolute path resolved; errno on failure.
Result<std::string> ResolveLinks(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return FailErrno(errno, "resolve " + path);
  return std::string(resolved.get());
}

// True when path lies strictly below dir (both cleaned).
bool StrictlyInside(std::string_view path, std::string_view dir) {
  if (dir == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > dir.size() + 1 && path.starts_with(dir) &&
         path[dir.size()] == '/';
}

std::string_view LastName(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view Parent(std::string_view path) {
  auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A path that does not exist keeps its missing tail below its nearest
// ancestor that resolves.
std::string UnderNearestAncestor(const std::string& path) {
  std::string remainder(LastName(path));
  std::string parent(Parent(path));
  while (parent != "/" && parent != ".") {
    // One lookup tells a missing ancestor; resolving it would look up
    // every folder above it too, once per ancestor.
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 &&
        (errno == ENOENT || errno == ENOTDIR)) {
      remainder = std::string(LastName(parent)) + "/" + remainder;
      parent = std::string(Parent(parent));
      continue;
    }
    auto resolved = ResolveLinks(parent);
    if (resolved) return agent::JoinPath(*resolved, remainder);
    remainder = std::string(LastName(parent)) + "/" + remainder;
    parent = std::string(Parent(parent));
  }
  return path;
}

}  // namespace

Result<std::string> Canonical(std::string_view path, const std::string& home,
                              const ProtectedFolderOf& protected_folder_of) {
  auto absolute = AbsolutePath(path);
  if (!absolute) return absolute;
  const std::string& clean = *absolute;

  if (!home.empty() && protected_folder_of) {
    std::string folder = protected_folder_of(home, clean);
    if (!folder.empty() && StrictlyInside(clean, folder)) {
      auto resolved = ResolveLinks(folder);
      if (!resolved) return clean;
      std::string_view rest(clean);
      rest.remove_prefix(folder == "/" ? 1 : folder.size() + 1);
      return agent::JoinPath(*resolved, rest);
    }
  }

  auto resolved = ResolveLinks(clean);
  if (resolved) return resolved;
  if (resolved.error().sys_errno() != ENOENT) return resolved;
  return UnderNearestAncestor(clean);
}

}  // namespace brevane::store
