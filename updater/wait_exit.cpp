/*
 * Waits for a process by polling its pidfd, or by repeated signal and /proc checks when no pidfd
 * can be had or poll fails.
 */
#include "updater/wait_exit.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "files/fd.h"

namespace brevane::updater {
namespace {

using Clock = std::chrono::steady_clock;

// The state letter of /proc/<pid>/stat, after the command name's ")".
bool IsZombie(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)),
                   std::istreambuf_iterator<char>());
  // The command name may itself contain ")", so the last one counts: in "7 (a) b) Z 1" the state
  // is two characters after it.
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() &&
         stat[close + 2] == 'Z';
}

}  // namespace

bool WaitExitPolling(int pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    // Other errors, such as EPERM, mean the process still exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    if (IsZombie(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

bool WaitExit(int pid, std::chrono::milliseconds limit) {
  files::Fd fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (fd.get() < 0) {
    if (errno == ESRCH) return true;
    return WaitExitPolling(pid, limit);
  }
  const auto deadline = Clock::now() + limit;
  for (;;) {
    // Rounding up keeps a remaining 0.4 ms as a 1 ms wait instead of giving up early. Recomputing
    // it each time stops interrupted polls from extending the limit.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd.get(), POLLIN, 0};
    const int n = ::poll(&p, 1, static_cast<int>(left.count()));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return WaitExitPolling(pid, left);
  }
}

}  // namespace brevane::updater
