// brevane-peak-waiter RESULT PROGRAM [ARG...]
//
// Runs PROGRAM and writes the peak resident set size the kernel recorded
// for it (wait4's ru_maxrss, in KiB) and its wall time from the fork to
// the reaping (in nanoseconds), as two decimal numbers, a space between
// them and a line feed after, to the file RESULT; then ends as PROGRAM
// ended: the same exit code, or the same signal.
//
// The wall time is taken here rather than by the caller so that it spans
// what a timer of one process spans: this program's own start and end,
// and the extra wake-ups they cost on a busy machine, stay out of it.
//
// Why a process of its own: a child's ru_maxrss also counts the memory of
// whatever process it was forked from, as it stood when it was forked (or,
// when spawned through vfork, the parent's whole high-water mark). Started
// from the engine, a 2 MB tool is reported at the engine's size. Started
// from this small, statically linked program, the overstatement is this
// program's few hundred KiB, as with time(1).
//
// Kept to the C library on purpose: no C++ runtime, no allocation, so its
// own footprint stays small.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Say(const char* what, const char* arg, int err) {
  char line[512];
  const int n = snprintf(line, sizeof line, "brevane-peak-waiter: %s %s: %s\n",
                         what, arg, strerror(err));
  if (n > 0) {
    (void)!write(2, line,
                 static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n)
                                                      : sizeof line - 1);
  }
}

// Ends this process the way the child's status says the child ended.
[[noreturn]] void EndAs(int status) {
  if (WIFSIGNALED(status)) {
    const int sig = WTERMSIG(status);
    // The child already left whatever core it was going to leave.
    const rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    static const char usage[] =
        "usage: brevane-peak-waiter RESULT PROGRAM [ARG...]\n";
    (void)!write(2, usage, sizeof usage - 1);
    return 2;
  }
  const int result = open(argv[1], O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (result < 0) {
    Say("open", argv[1], errno);
    return 2;
  }
  timespec started{};
  clock_gettime(CLOCK_MONOTONIC, &started);
  const pid_t pid = fork();
  if (pid < 0) {
    Say("fork", argv[2], errno);
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    Say("exec", argv[2], errno);
    _exit(127);
  }
  // A signal meant for the group reaches the child as well; this process
  // only has to outlive it long enough to report.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  signal(SIGHUP, SIG_IGN);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      Say("wait", argv[2], errno);
      return 2;
    }
  }
  timespec ended{};
  clock_gettime(CLOCK_MONOTONIC, &ended);
  const long long wall_ns =
      (static_cast<long long>(ended.tv_sec) - started.tv_sec) * 1000000000LL +
      (ended.tv_nsec - started.tv_nsec);
  char digits[64];
  const int n =
      snprintf(digits, sizeof digits, "%ld %lld\n", usage.ru_maxrss, wall_ns);
  if (n <= 0 || write(result, digits, static_cast<size_t>(n)) != n) {
    Say("write", argv[1], errno);
  }
  close(result);
  EndAs(status);
}
