/*
 * Starts a program through posix_spawn and turns wait statuses and the link to the running
 * executable into text. Spawn collects signal, group, directory and descriptor settings in two
 * attribute objects, which the child applies before exec, and returns the id of a child that the
 * caller must reap. SelfExe passes the link it reads through WithoutDeleted.
 */
#include "proc/spawn.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace brevane::proc {
namespace {

// The result points into the given strings, so they must outlive it and stay unchanged. No strings
// still gives one null, a valid empty list.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (const std::string& s : strings)
    out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

// posix_spawn's two attribute objects, destroyed on every way out.
struct Attrs {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  // Each flag is set only after its init succeeded, so an early return destroys just what was
  // initialised.
  bool have_actions = false;
  bool have_attr = false;
  ~Attrs() {
    if (have_actions) posix_spawn_file_actions_destroy(&actions);
    if (have_attr) posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

Result<pid_t> Spawn(const SpawnSpec& spec) {
  if (spec.Argv.empty() || spec.Argv[0].empty()) {
    return Fail("start: no program");
  }
  const std::string what =
      spec.What.empty() ? "start " + spec.Argv[0] : spec.What;
  // Program names the file to execute when it should differ from the argv[0] that the child sees.
  const char* program =
      spec.Program.empty() ? spec.Argv[0].c_str() : spec.Program.c_str();
  Attrs a;
  if (int e = posix_spawn_file_actions_init(&a.actions); e != 0) {
    return FailErrno(e, what);
  }
  a.have_actions = true;
  if (int e = posix_spawnattr_init(&a.attr); e != 0) return FailErrno(e, what);
  a.have_attr = true;

  // Ignored signals and the signal mask survive exec, so both are reset; otherwise the child would
  // inherit whatever this process ignores or blocks.
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  sigset_t all;
  sigfillset(&all);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&a.attr, &all);
  posix_spawnattr_setsigmask(&a.attr, &none);
  if (spec.NewGroup) {
    flags |= POSIX_SPAWN_SETPGROUP;
    // Group 0 means a new group whose id is the child's own pid, which is what lets Run kill the
    // group with -pid.
    posix_spawnattr_setpgroup(&a.attr, 0);
  }
  posix_spawnattr_setflags(&a.attr, flags);

  // File actions run in the order added, before exec, so a relative program path is resolved from
  // this directory.
  if (!spec.Dir.empty()) {
    posix_spawn_file_actions_addchdir_np(&a.actions, spec.Dir.c_str());
  }
  if (spec.Stdin >= 0) {
    // The duplicate does not carry close-on-exec, so a descriptor opened with O_CLOEXEC still
    // reaches the child under its standard number.
    posix_spawn_file_actions_adddup2(&a.actions, spec.Stdin, 0);
  } else {
    posix_spawn_file_actions_addopen(&a.actions, 0, "/dev/null", O_RDONLY, 0);
  }
  if (spec.Stdout >= 0) {
    posix_spawn_file_actions_adddup2(&a.actions, spec.Stdout, 1);
  } else {
    posix_spawn_file_actions_addopen(&a.actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (spec.Stderr >= 0) {
    posix_spawn_file_actions_adddup2(&a.actions, spec.Stderr, 2);
  } else {
    posix_spawn_file_actions_addopen(&a.actions, 2, "/dev/null", O_WRONLY, 0);
  }

  std::vector<char*> args = Pointers(spec.Argv);
  std::vector<char*> envp;
  if (spec.Env) envp = Pointers(*spec.Env);
  // An unset Env passes on this process's environment; a set but empty one gives the child no
  // variables.
  char** env = spec.Env ? envp.data() : environ;
  pid_t pid = 0;
  // The searching variant uses this process's PATH, not one in Env. Both return the error number
  // instead of setting errno.
  const int e =
      spec.Search
          ? posix_spawnp(&pid, program, &a.actions, &a.attr, args.data(), env)
          : posix_spawn(&pid, program, &a.actions, &a.attr, args.data(), env);
  if (e != 0) return FailErrno(e, what);
  return pid;
}

Result<std::string> SelfExe() {
  char buf[PATH_MAX + 1];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  if (n < 0) return FailErrno(errno, "find own executable (/proc/self/exe)");
  // readlink cuts off silently and adds no terminator, so a completely filled buffer is treated as
  // a path that did not fit.
  if (static_cast<std::size_t>(n) >= sizeof buf) {
    return Fail("find own executable: path too long");
  }
  return std::string(
      WithoutDeleted(std::string_view(buf, static_cast<std::size_t>(n))));
}

// Linux adds this suffix to the link once the executable's file is unlinked: "/opt/x (deleted)"
// becomes "/opt/x". The view returned still points into the caller's buffer.
std::string_view WithoutDeleted(std::string_view link) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.ends_with(kDeleted)) link.remove_suffix(kDeleted.size());
  return link;
}

// Takes the raw status from wait, not an exit code: 768 gives "exit status 3" and 9 gives "signal
// 9 (SIGKILL)".
std::string DescribeStatus(int status) {
  if (WIFEXITED(status)) {
    return "exit status " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // The abbreviation comes without "SIG", and is null for a signal without one; then the number
    // stands alone.
    const char* name = sigabbrev_np(sig);
    return "signal " + std::to_string(sig) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : "");
  }
  return "wait status " + std::to_string(status);
}

}  // namespace brevane::proc
