#include "proc/runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>

#include "files/fd.h"
#include "proc/spawn.h"

extern char** environ;

namespace brevane::proc {
namespace {

using Clock = std::chrono::steady_clock;
using files::Fd;

std::string LimitText(std::chrono::milliseconds limit) {
  if (limit.count() % 1000 == 0) {
    return std::to_string(limit.count() / 1000) + "s";
  }
  return std::to_string(limit.count()) + "ms";
}

// Pointers into the strings, ending with a null, as exec wants them.
std::vector<char*> CArray(const std::vector<std::string>& v) {
  std::vector<char*> out;
  out.reserve(v.size() + 1);
  for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

std::string PathOf(const std::optional<std::vector<std::string>>& env) {
  if (env) {
    for (const std::string& e : *env) {
      if (e.starts_with("PATH=")) return e.substr(5);
    }
    return "";
  }
  const char* p = std::getenv("PATH");
  return p != nullptr ? p : "";
}

Result<std::string> Program(
    const std::vector<std::string>& argv,
    const std::optional<std::vector<std::string>>& env) {
  if (argv.empty() || argv[0].empty()) return Fail("run: no program");
  const std::string path = PathOf(env);
  return LookPath(argv[0], &path);
}

// Appends what a read gave, keeping at most max bytes.
void Keep(std::string& to, const char* data, std::size_t n, std::size_t max,
          bool& truncated) {
  const std::size_t room = to.size() < max ? max - to.size() : 0;
  if (n > room) truncated = true;
  to.append(data, std::min(n, room));
}

// Whether the child has ended, without reaping it (its process group
// stays valid for a kill until it is reaped).
bool Ended(pid_t pid) {
  siginfo_t info{};
  for (;;) {
    if (::waitid(P_PID, static_cast<id_t>(pid), &info,
                 WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == pid;
    }
    if (errno != EINTR) return true;
  }
}

int Reap(pid_t pid, rusage* usage = nullptr) {
  int status = 0;
  while (::wait4(pid, &status, 0, usage) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

Result<std::string> LookPath(const std::string& name,
                             const std::string* path_env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path;
  if (path_env != nullptr) {
    path = *path_env;
  } else if (const char* p = std::getenv("PATH"); p != nullptr) {
    path = p;
  }
  std::string_view rest = path;
  while (!rest.empty() || !path.empty()) {
    const std::size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return Fail(name + ": executable file not found in PATH");
}

Result<RunResult> Run(const RunSpec& spec) {
  auto program = Program(spec.argv, spec.env);
  if (!program) return std::unexpected(program.error());
  const std::string& name = spec.argv[0];

  int out_pipe[2];
  int err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return FailErrno(errno, "run " + name);
  Fd out_r(out_pipe[0]), out_w(out_pipe[1]);
  Fd err_r, err_w;
  if (!spec.combined) {
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      return FailErrno(errno, "run " + name);
    }
    err_r = Fd(err_pipe[0]);
    err_w = Fd(err_pipe[1]);
  }

  // Spawn gives the child its own group (so the limit reaches whatever it
  // starts) and default signal handling, whatever this process ignores.
  SpawnSpec child{.Argv = spec.argv,
                  .Env = spec.env,
                  .Dir = spec.dir,
                  .Stdout = out_w.get(),
                  .Stderr = spec.combined ? out_w.get() : err_w.get(),
                  .NewGroup = true,
                  .What = "run " + name};
  child.Argv[0] = *program;
  auto spawned = Spawn(child);
  if (!spawned) return std::unexpected(spawned.error());
  const pid_t pid = *spawned;
  out_w.Reset();
  err_w.Reset();

  // The child's end wakes the poll below through a process descriptor, so
  // a run is timed to its real end rather than to the next look; kernels
  // without one fall back to looking every slice.
  Fd ended_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  bool child_ended = false;
  auto ended = [&] {
    if (!child_ended) {
      if (ended_fd.get() >= 0) {
        pollfd p{ended_fd.get(), POLLIN, 0};
        child_ended = ::poll(&p, 1, 0) == 1;
      } else {
        child_ended = Ended(pid);
      }
    }
    return child_ended;
  };

  RunResult result;
  const Clock::time_point start = Clock::now();
  const bool limited = spec.limit.count() > 0;
  const Clock::time_point deadline = start + spec.limit;
  std::optional<Clock::time_point> drain_until;
  char buf[65536];
  for (;;) {
    pollfd fds[3];
    int n = 0;
    int which[3];
    if (out_r.get() >= 0) {
      fds[n] = {out_r.get(), POLLIN, 0};
      which[n++] = 0;
    }
    if (err_r.get() >= 0) {
      fds[n] = {err_r.get(), POLLIN, 0};
      which[n++] = 1;
    }
    if (n == 0) break;
    if (!child_ended && ended_fd.get() >= 0) {
      fds[n] = {ended_fd.get(), POLLIN, 0};
      which[n++] = 2;
    }
    const Clock::time_point now = Clock::now();
    if (limited && now >= deadline) {
      result.timed_out = true;
      break;
    }
    if (drain_until && now >= *drain_until) break;
    if (spec.stop != nullptr && spec.stop->load()) {
      result.stopped = true;
      break;
    }
    if (!drain_until && ended()) {
      drain_until = now + spec.drain;
      continue;
    }
    // Short slices: the child's end is only seen by looking.
    auto slice = std::chrono::milliseconds(50);
    if (limited) {
      slice = std::min(
          slice, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    const int ready =
        ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(slice.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (which[i] == 2) {
        child_ended = true;
        continue;
      }
      Fd& fd = which[i] == 0 ? out_r : err_r;
      const ssize_t got = ::read(fd.get(), buf, sizeof buf);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        fd.Reset();
        continue;
      }
      Keep(which[i] == 0 ? result.out : result.err, buf,
           static_cast<std::size_t>(got), spec.max_output, result.truncated);
    }
  }
  // The output closed before the child ended (it is exiting, or closed its
  // output and goes on): wait for it within the limit.
  while (!result.timed_out && !result.stopped && !ended()) {
    const Clock::time_point now = Clock::now();
    if (limited && now >= deadline) {
      result.timed_out = true;
      break;
    }
    if (spec.stop != nullptr && spec.stop->load()) {
      result.stopped = true;
      break;
    }
    if (ended_fd.get() >= 0) {
      auto slice = std::chrono::milliseconds(50);
      if (limited) {
        slice = std::min(slice, std::chrono::ceil<std::chrono::milliseconds>(
                                    deadline - now));
      }
      pollfd p{ended_fd.get(), POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(slice.count())) == 1) {
        child_ended = true;
      }
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Whatever of the group is still there (the child at its limit, helpers
  // it left holding the pipes) ends now; the leader is not reaped yet, so
  // its group id cannot name anyone else.
  ::kill(-pid, SIGKILL);
  rusage usage{};
  const int status = Reap(pid, &usage);
  result.max_rss = static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
  if (result.timed_out || result.stopped) return result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

Status RunError(const RunSpec& spec, const RunResult& r) {
  const std::string& name = spec.argv.empty() ? std::string() : spec.argv[0];
  if (r.timed_out) {
    return Fail(name + ": timed out after " + LimitText(spec.limit));
  }
  if (r.stopped) return Fail(name + ": stopped");
  if (r.exited && r.code == 0) return {};
  if (r.exited) return Fail(name + ": exit status " + std::to_string(r.code));
  return Fail(name + ": signal " + std::to_string(r.signal));
}

Result<std::string> Output(const RunSpec& spec) {
  auto r = Run(spec);
  if (!r) return std::unexpected(r.error());
  if (Status s = RunError(spec, *r); !s) return std::unexpected(s.error());
  return std::move(r->out);
}

Result<pid_t> StartDetached(const DetachSpec& spec) {
  auto program = Program(spec.argv, spec.env);
  if (!program) return std::unexpected(program.error());
  const std::string& name = spec.argv[0];
  // Everything the children touch is built before the fork: between fork
  // and exec only async-signal-safe calls may run.
  std::vector<char*> args = CArray(spec.argv);
  std::vector<char*> envp;
  if (spec.env) envp = CArray(*spec.env);
  char* const* env = spec.env ? envp.data() : environ;
  const char* path = program->c_str();
  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (null.get() < 0) return FailErrno(errno, "open /dev/null");
  const int out = spec.out_fd >= 0 ? spec.out_fd : null.get();
  const int err = spec.err_fd >= 0 ? spec.err_fd : null.get();
  // The middle process reports the program's id and the program its exec
  // failure through this pipe; exec closes the program's end.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return FailErrno(errno, "run " + name);
  Fd report_r(report[0]), report_w(report[1]);

  const pid_t middle = ::fork();
  if (middle < 0) return FailErrno(errno, "run " + name);
  if (middle == 0) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::setsid();
      ::dup2(null.get(), 0);
      ::dup2(out, 1);
      ::dup2(err, 2);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
      ::execve(path, args.data(), env);
      const int msg[2] = {1, errno};
      (void)!::write(report_w.get(), msg, sizeof msg);
      ::_exit(127);
    }
    const int msg[2] = {0, child < 0 ? -errno : child};
    (void)!::write(report_w.get(), msg, sizeof msg);
    ::_exit(0);
  }
  report_w.Reset();
  Reap(middle);
  pid_t child = -1;
  int exec_errno = 0;
  for (;;) {
    int msg[2];
    const ssize_t n = ::read(report_r.get(), msg, sizeof msg);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof msg)) break;
    if (msg[0] == 0) {
      if (msg[1] < 0) return FailErrno(-msg[1], "run " + name);
      child = msg[1];
    } else {
      exec_errno = msg[1];
    }
  }
  if (exec_errno != 0) return FailErrno(exec_errno, "run " + name);
  if (child < 0) return Fail("run " + name + ": start failed");
  return child;
}

}  // namespace brevane::proc
