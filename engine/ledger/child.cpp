#include "ledger/child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "files/fd.h"
#include "proc/spawn.h"

namespace brevane::ledger {
namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting parent looks at the context's cancel flag.
constexpr std::chrono::milliseconds kPollSlice{50};

using Fd = files::Fd;

// Waits for the child, retrying interrupted waits; its wait status.
int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Waits for a child that closed its output until the deadline; nothing
// when it is still running then.
std::optional<int> ReapBy(pid_t pid, Clock::time_point deadline,
                          const bvx::Context& ctx) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return status;
    if (done < 0 && errno != EINTR) return 0;  // not ours any more
    if (Clock::now() >= deadline || ctx.cancelled()) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

Result<pid_t> Spawn(const std::vector<std::string>& argv, int out_fd) {
  proc::SpawnSpec spec;
  spec.Argv = argv;
  spec.Stdout = out_fd;
  spec.NewGroup = false;
  spec.What = "run " + argv[0];
  return proc::Spawn(spec);
}

}  // namespace

Result<std::string> RunOutput(const std::vector<std::string>& argv,
                              const bvx::Context& ctx,
                              std::chrono::milliseconds limit,
                              std::size_t max_output) {
  if (argv.empty()) return Fail("run: no program");
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
  const Clock::time_point deadline =
      std::min(ctx.deadline(), Clock::now() + limit);

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return FailErrno(errno, "run " + argv[0]);
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);
  auto pid = Spawn(argv, write_end.get());
  if (!pid) return std::unexpected(pid.error());
  write_end.Reset();

  std::string out;
  std::optional<Error> failure;
  char buf[65536];
  for (;;) {
    if (auto s = ctx.Err(); !s) {
      failure = s.error().Wrap(argv[0]);
      break;
    }
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) {
      failure = Error(argv[0] + ": timed out after " +
                      std::to_string(limit.count()) + " ms");
      break;
    }
    const auto slice = std::min<Clock::duration>(left, kPollSlice);
    pollfd p{read_end.get(), POLLIN, 0};
    const int ready = ::poll(
        &p, 1,
        static_cast<int>(
            std::chrono::ceil<std::chrono::milliseconds>(slice).count()));
    if (ready < 0) {
      if (errno == EINTR) continue;
      failure = Error::FromErrno(errno, "poll " + argv[0]);
      break;
    }
    if (ready == 0) continue;
    const ssize_t n = ::read(read_end.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      failure = Error::FromErrno(errno, "read " + argv[0]);
      break;
    }
    if (n == 0) break;
    if (out.size() + static_cast<std::size_t>(n) > max_output) {
      failure = Error(argv[0] + ": output too large");
      break;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
  std::optional<int> exited;
  if (!failure) {
    exited = ReapBy(*pid, deadline, ctx);
    if (!exited) {
      auto s = ctx.Err();
      failure = !s ? s.error().Wrap(argv[0])
                   : Error(argv[0] + ": timed out after " +
                           std::to_string(limit.count()) + " ms");
    }
  }
  if (failure) {
    ::kill(*pid, SIGKILL);
    Reap(*pid);
    return std::unexpected(*failure);
  }
  const int status = *exited;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out;
  if (WIFSIGNALED(status)) {
    return Fail(argv[0] + ": signal " + std::to_string(WTERMSIG(status)));
  }
  return Fail(argv[0] + ": exit status " + std::to_string(WEXITSTATUS(status)));
}

}  // namespace brevane::ledger
