#include "proc/signal.h"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "proc/process.h"

namespace brevane::proc {
namespace {

int PidfdOpen(int pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int PidfdSendSignal(int fd, int sig) {
  return static_cast<int>(
      ::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
}

// Whether pid is still the process that started at start, run by uid.
Status Same(int pid, Micros start, uid_t uid) {
  auto info = Get(pid);
  if (!info) return std::unexpected(info.error());
  if (info->Start != start || info->UID != static_cast<long long>(uid)) {
    return Fail(ErrNoSuchProcess());
  }
  return {};
}

}  // namespace

Status SignalSame(int pid, Micros start, uid_t uid, int sig) {
  if (pid <= 0) return Fail(ErrNoSuchProcess());
  const int fd = PidfdOpen(pid);
  if (fd < 0) {
    if (errno == ESRCH) return Fail(ErrNoSuchProcess());
    if (errno != ENOSYS) return FailErrno(errno, "pidfd_open");
    // Kernels before 5.3: check and signal as closely as possible.
    if (Status same = Same(pid, start, uid); !same) return same;
    if (::kill(pid, sig) != 0) {
      if (errno == ESRCH) return Fail(ErrNoSuchProcess());
      return FailErrno(errno, "kill");
    }
    return {};
  }
  // The descriptor holds the process that had the id when it was opened;
  // if that one is still the expected process now, the signal can reach no
  // other, even if the id is reused meanwhile.
  Status result = Same(pid, start, uid);
  if (result && PidfdSendSignal(fd, sig) != 0) {
    result = errno == ESRCH ? Fail(ErrNoSuchProcess())
                            : FailErrno(errno, "pidfd_send_signal");
  }
  ::close(fd);
  return result;
}

}  // namespace brevane::proc
