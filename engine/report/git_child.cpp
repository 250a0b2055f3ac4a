#include "report/git_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "files/fd.h"
#include "proc/spawn.h"

namespace brevane::report {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxOutput = 64 << 20;
constexpr std::chrono::milliseconds kPollSlice{20};

using Fd = files::Fd;

std::vector<std::string> ChildEnv(const GitConfig& config) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "GIT_", 4) != 0) env.emplace_back(*e);
  }
  env.emplace_back("GIT_OPTIONAL_LOCKS=0");
  env.emplace_back("GIT_TERMINAL_PROMPT=0");
  env.emplace_back("GIT_CONFIG_NOSYSTEM=1");
  env.push_back("GIT_CONFIG_COUNT=" + std::to_string(config.size()));
  for (std::size_t i = 0; i < config.size(); ++i) {
    env.push_back("GIT_CONFIG_KEY_" + std::to_string(i) + "=" +
                  config[i].first);
    env.push_back("GIT_CONFIG_VALUE_" + std::to_string(i) + "=" +
                  config[i].second);
  }
  return env;
}

Result<pid_t> Spawn(const std::string& folder, std::vector<std::string> argv,
                    std::vector<std::string> env, int out_fd) {
  proc::SpawnSpec spec;
  spec.Argv = std::move(argv);
  spec.Search = true;
  spec.Env = std::move(env);
  spec.Dir = folder;
  spec.Stdout = out_fd;
  spec.What = "git";
  return proc::Spawn(spec);
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// The context's error, or deadline exceeded once git's own time is over.
Status ChildEnded(const bvx::Context& ctx, Clock::time_point limit) {
  if (auto s = ctx.Err(); !s) return s;
  if (Clock::now() >= limit) return Fail(bvx::ContextDeadlineExceeded());
  return {};
}

}  // namespace

Result<std::string> runGitWith(const bvx::Context& ctx,
                               const std::string& folder,
                               const GitConfig& extra,
                               const std::vector<std::string>& args) {
  const Clock::time_point limit =
      std::min(ctx.deadline(), Clock::now() + kGitLimit);
  if (auto s = ChildEnded(ctx, limit); !s) return std::unexpected(s.error());

  std::vector<std::string> argv{"git",
                                "-c",
                                "core.fsmonitor=false",
                                "-c",
                                "core.untrackedCache=false",
                                "-c",
                                "core.hooksPath=/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return FailErrno(errno, "git");
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);
  auto pid = Spawn(folder, std::move(argv), ChildEnv(extra), write_end.get());
  if (!pid) return std::unexpected(pid.error());
  write_end.Reset();

  std::string out;
  std::optional<Error> failure;
  bool killed = false;
  Clock::time_point drain_until = Clock::time_point::max();
  char buf[65536];
  for (;;) {
    if (!killed) {
      if (auto s = ChildEnded(ctx, limit); !s) {
        ::kill(-*pid, SIGKILL);
        killed = true;
        drain_until = Clock::now() + std::chrono::seconds(1);
      }
    }
    if (killed && Clock::now() >= drain_until) break;
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(kPollSlice.count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = Error::FromErrno(errno, "git: poll");
      break;
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      failure = Error::FromErrno(errno, "git: read");
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > kMaxOutput) {
      failure = Error("git: output too large");
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  if (!killed) {
    // Output closed: git is done or about to be; still bounded by the time.
    for (;;) {
      int status = 0;
      const pid_t done = ::waitpid(*pid, &status, WNOHANG);
      if (done == *pid) {
        if (auto s = ChildEnded(ctx, limit); !s)
          return std::unexpected(s.error());
        if (failure) return std::unexpected(*failure);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
        if (WIFSIGNALED(status)) {
          return Fail("git: signal " + std::to_string(WTERMSIG(status)));
        }
        return Fail("git " + args.front() + ": exit status " +
                    std::to_string(WEXITSTATUS(status)));
      }
      if (done < 0 && errno != EINTR) return Fail("git: lost the child");
      if (auto s = ChildEnded(ctx, limit); !s || failure) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(-*pid, SIGKILL);
  }
  Reap(*pid);
  if (auto s = ChildEnded(ctx, limit); !s) return std::unexpected(s.error());
  if (failure) return std::unexpected(*failure);
  return Fail("git: killed");
}

Result<GitConfig> neutralFilters(const bvx::Context& ctx,
                                 const std::string& folder) {
  auto names =
      runGitWith(ctx, folder, {},
                 {"config", "-z", "--name-only", "--get-regexp", "^filter\\."});
  GitConfig out;
  if (!names) {
    // Exit status 1: no such variable. Anything else is a real failure.
    if (names.error().message().ends_with("exit status 1")) return out;
    return std::unexpected(names.error());
  }
  std::set<std::string> drivers;
  std::string_view rest = *names;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) end = rest.size();
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(std::min(rest.size(), end + 1));
    // filter.<driver>.<key>: the driver is everything between the first
    // and the last dot and may hold dots itself.
    const std::size_t last = name.rfind('.');
    if (!name.starts_with("filter.") || last <= 7) continue;
    drivers.emplace(name.substr(7, last - 7));
  }
  for (const std::string& d : drivers) {
    for (const char* key : {"clean", "smudge", "process"}) {
      out.emplace_back("filter." + d + "." + key, "");
    }
    out.emplace_back("filter." + d + ".required", "false");
  }
  return out;
}

Result<std::string> runGit(const bvx::Context& ctx, const std::string& folder,
                           const std::vector<std::string>& args) {
  auto neutral = neutralFilters(ctx, folder);
  if (!neutral) return std::unexpected(neutral.error());
  return runGitWith(ctx, folder, *neutral, args);
}

}  // namespace brevane::report
