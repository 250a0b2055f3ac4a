/*
 * Makes `brevane` available as a command: it settles which binary the store holds, then points a
 * symlink at that copy and collects lines to show the user. CurrentCLIEnv gathers the paths, the
 * environment variables and the copy step into one struct, and InstallCLI works from that struct.
 * The copy comes before the link, so a failed install leaves the link untouched. Errors come back
 * in the result's status, next to the lines collected so far, and finished steps are not undone.
 * The notes about PATH are advice and do not change the status.
 */
#include "agent/install_cli.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "agent/agent_copy.h"
#include "agent/config.h"
#include "agent/paths.h"
#include "cli/process.h"
#include "fmt/format.h"

namespace brevane::agent {
namespace {

constexpr char kFix[] =
    "add this line to your shell profile (~/.profile, or ~/.zprofile for "
    "zsh): export PATH=\"$HOME/.local/bin:$PATH\"";

// An empty result means the path could not be resolved, for instance because nothing exists there.
std::string ResolvedLink(const std::string& p) {
  char buf[PATH_MAX];
  if (::realpath(p.c_str(), buf) == nullptr) return "";
  return buf;
}

// Drops empty entries and cleans the rest, so that callers can compare them as strings: "/a::/b"
// gives /a and /b.
std::vector<std::string> SplitPath(const std::string& path) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // After a trailing colon start equals the size; substr still accepts that and yields an empty
  // part, which is dropped.
  while (start <= path.size()) {
    const std::size_t colon = path.find(':', start);
    const std::string part = path.substr(
        start, colon == std::string::npos ? std::string::npos : colon - start);
    if (!part.empty()) out.push_back(CleanPath(part));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return out;
}

}  // namespace

Result<CLIEnv> CurrentCLIEnv() {
  CLIEnv env;
  auto self = SelfExe();
  if (!self) return std::unexpected(self.error());
  env.self = *self;
  auto dir = Dir();
  if (!dir) return std::unexpected(dir.error());
  env.store_dir = *dir;
  auto copy = BinaryPath();
  if (!copy) return std::unexpected(copy.error());
  env.copy = *copy;
  auto home = HomeDir();
  if (!home) return std::unexpected(home.error());
  env.home = *home;
  if (const char* p = std::getenv("PATH")) env.path = p;
  if (const char* s = std::getenv("SHELL")) env.shell = s;
  env.install_copy = InstallStoreCopy;
  return env;
}

// The added slash keeps siblings out: for the store /s, /s/brevane matches and /s2/brevane does
// not.
bool Ours(const std::string& target, const std::string& store_dir) {
  return target.starts_with(store_dir + "/");
}

// Asks a login shell because this process may have a different PATH from a new terminal. Profiles
// can hang or print a lot, hence the bounds of 3 seconds and 65,536 bytes.
Result<std::string> LoginPath(const std::string& shell,
                              const proc::Runner& run) {
  proc::RunSpec spec{.argv = {shell.empty() ? "/bin/sh" : shell, "-l", "-c",
                              "printf %s \"$PATH\""},
                     .limit = std::chrono::seconds(3),
                     .max_output = 64 << 10,
                     .drain = std::chrono::milliseconds(200)};
  auto r = run(spec);
  if (!r) return std::unexpected(r.error());
  if (Status s = proc::RunError(spec, *r); !s)
    return std::unexpected(s.error());
  return r->out;
}

// Speaks up only for ~/.local/bin; an empty string means there is nothing to say. A failed lookup
// of the login PATH gives a note too, not an error.
std::string LocalBinNote(const std::string& dir, const std::string& home,
                         const Result<std::string>& login_path) {
  const std::string local = JoinPath(home, ".local/bin");
  if (CleanPath(dir) != local) return "";
  if (!login_path) {
    return std::string(
               "Note: couldn't read your login shell's PATH. If `brevane` "
               "isn't found in a new terminal window, ") +
           kFix;
  }
  for (const std::string& e : SplitPath(*login_path)) {
    if (e == local) return "";
  }
  return std::string(
             "Note: ~/.local/bin is not on your login shell's PATH, so a new "
             "terminal window won't find `brevane`. To fix it, ") +
         kFix;
}

std::vector<std::string> ShadowNote(const std::string& path_env,
                                    const std::string& dir,
                                    const std::string& link) {
  const std::string want = CleanPath(dir);
  const std::vector<std::string> entries = SplitPath(path_env);
  bool on_path = false;
  for (const std::string& e : entries) on_path = on_path || e == want;
  // When dir is not on PATH the link is not found at all, so nothing can be said to come before
  // it.
  if (!on_path) return {};
  // Goes in lookup order and stops at dir, as only earlier entries can win. For /a:/b with dir /b,
  // only /a/brevane is checked.
  for (const std::string& e : entries) {
    if (e == want) return {};
    const std::string candidate = JoinPath(e, "brevane");
    struct stat st {};
    // stat follows symlinks, so a dangling link does not count, and neither does a folder.
    if (::stat(candidate.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      return {"Note: " + candidate +
              " comes first on PATH, so `brevane` runs that one, not " + link +
              "."};
    }
  }
  return {};
}

CLIResult InstallCLI(const CLIEnv& env, const std::string& dir_flag,
                     bool force) {
  CLIResult out;
  auto fail = [&](Error e) {
    out.status = std::unexpected(std::move(e));
    return out;
  };
  // Resolved so that a run through the symlink compares equal to the copy it points at.
  const std::string self =
      ResolvedLink(env.self).empty() ? env.self : ResolvedLink(env.self);
  const std::string copy_resolved = ResolvedLink(env.copy);
  if (copy_resolved.empty() || copy_resolved != self) {
    auto same = SameFile(self, env.copy);
    // Only ENOENT is taken as a copy not yet installed; other errors end the install.
    const bool missing = !same && same.error().sys_errno() == ENOENT;
    if (!same && !missing) return fail(same.error());
    if (missing) {
      if (Status s = env.install_copy(self); !s) return fail(s.error());
      out.lines.push_back("Installed " + env.copy);
    } else if (!*same) {
      // A differing copy is replaced only if its version can be read and ReplaceAgentCopy agrees.
      // Otherwise it stays, a line says so, and the link is still made to it.
      auto stored = StoredVersion(env.copy, env.run);
      if (stored && ReplaceAgentCopy(cli::kBuild, *stored, false)) {
        if (Status s = env.install_copy(self); !s) return fail(s.error());
        out.lines.push_back("Updated " + env.copy + " from " + self);
      } else {
        out.lines.push_back(KeptLine(env.copy, stored ? *stored : "",
                                     stored ? nullptr : &stored.error()));
      }
    }
  }

  std::string dir = dir_flag;
  const std::string local = JoinPath(env.home, ".local/bin");
  if (dir.empty()) {
    dir = local;
    // mkdir creates one level at a time, so the parent comes first. A folder given by flag is not
    // created.
    for (const std::string& d : {JoinPath(env.home, ".local"), local}) {
      if (::mkdir(d.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(Error::FromErrno(errno, "mkdir " + d));
      }
    }
    if (::access(dir.c_str(), W_OK) != 0) {
      return fail(Error(fmt::format(
          "no writable folder for the link ({}); pass --dir", local)));
    }
  }
  const std::string link = JoinPath(dir, "brevane");
  struct stat st {};
  // lstat looks at the link itself, so a dangling link is found here and not mistaken for a free
  // name.
  if (::lstat(link.c_str(), &st) != 0) {
    if (errno != ENOENT) return fail(Error::FromErrno(errno, "lstat " + link));
  } else if (S_ISLNK(st.st_mode)) {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the length. On failure the target
    // is empty, which does not count as ours and needs --force.
    const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
    const std::string target =
        n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : "";
    if (target == env.copy) {
      out.lines.push_back("Already linked: " + link + " -> " + env.copy);
      for (auto& l : ShadowNote(env.path, dir, link)) out.lines.push_back(l);
      return out;
    }
    // A link to another path inside the store is replaced without --force.
    if (!force && !Ours(target, env.store_dir)) {
      return fail(Error(fmt::format(
          "{} links to {}, not Brevane's copy; rerun with --force to replace "
          "it",
          link, target)));
    }
  } else if (!force) {
    return fail(Error(fmt::format(
        "{} exists and is not Brevane's link; rerun with --force to replace it",
        link)));
  }
  // The new link is made under a temporary name in the same folder and renamed over the old one,
  // so the command's name is never missing in between. The process id keeps parallel runs apart.
  const std::string tmp = JoinPath(dir, fmt::format(".brevane.{}", ::getpid()));
  ::unlink(tmp.c_str());
  int rc;
  do {
    rc = ::symlink(env.copy.c_str(), tmp.c_str());
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    return fail(
        Error::FromErrno(errno, fmt::format("symlink {} {}", env.copy, tmp)));
  }
  // rename cannot put a link in place of a folder, so that case fails even with --force.
  if (::rename(tmp.c_str(), link.c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int e = errno;
    ::unlink(tmp.c_str());
    return fail(Error::FromErrno(e, "rename " + tmp + " " + link));
  }
  out.lines.push_back("Linked " + link + " -> " + env.copy);
  // The login shell is started only for the default folder, the one case LocalBinNote speaks
  // about.
  if (CleanPath(dir) == local) {
    if (std::string note =
            LocalBinNote(dir, env.home, LoginPath(env.shell, env.run));
        !note.empty()) {
      out.lines.push_back(note);
    }
  }
  // Checks this process's PATH, not the login shell's.
  for (auto& l : ShadowNote(env.path, dir, link)) out.lines.push_back(l);
  return out;
}

}  // namespace brevane::agent
