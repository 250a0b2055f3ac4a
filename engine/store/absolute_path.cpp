/*
 * Makes a path absolute without resolving links: absolute input is only cleaned, and other input
 * is joined to the working directory, with the buffer doubling while getcwd reports ERANGE.
 */
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "agent/paths.h"
#include "store/canonical.h"

namespace brevane::store {

Result<std::string> AbsolutePath(std::string_view path) {
  if (!path.empty() && path.front() == '/') return agent::CleanPath(path);
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return FailErrno(errno, "getwd");
    buf.resize(buf.size() * 2);
  }
  return agent::JoinPath(buf.data(), path);
}

}  // namespace brevane::store
