/*
 * Cleans, joins and expands paths as plain text, and finds the home folder from the environment or
 * the user database. Joining ends in CleanPath, and ExpandHome joins whatever follows a home
 * prefix. Symbolic links are not consulted, so "a/link/.." becomes "a" wherever link leads.
 */
#include "agent/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brevane::agent {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    // Cancels the element before it, if there is one: "/a/../../b" becomes "/b", but "a/../../b"
    // becomes "../b", since a relative path may climb above its start.
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string JoinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  // Joining an empty first element would put "/" in front and make a relative b rooted.
  if (a.empty()) return CleanPath(b);
  if (b.empty()) return CleanPath(a);
  std::string joined(a);
  joined += '/';
  joined += b;
  return CleanPath(joined);
}

Result<std::string> HomeDir() {
  if (const char* env = std::getenv("HOME"); env != nullptr && *env != '\0') {
    return std::string(env);
  }
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system sets no limit.
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  int err;
  // ERANGE means the entry did not fit, so the buffer doubles until it reaches 1 MiB.
  while ((err = ::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(),
                             &found)) == ERANGE &&
         buf.size() < (1u << 20)) {
    buf.resize(buf.size() * 2);
  }
  if (found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
    // pw_dir points into buf, so the text is copied out before buf goes.
    return std::string(found->pw_dir);
  }
  if (err != 0) return FailErrno(err, "home directory");
  return Fail("$HOME is not defined");
}

std::string ExpandHome(std::string_view path, std::string_view home) {
  if (path == "~" || path == "$HOME") return std::string(home);
  for (std::string_view prefix : {"~/", "$HOME/"}) {
    if (path.starts_with(prefix)) {
      return JoinPath(home, path.substr(prefix.size()));
    }
  }
  return std::string(path);
}

}  // namespace brevane::agent
