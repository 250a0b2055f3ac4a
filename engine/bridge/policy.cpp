/*
 * Sets and reads CPU niceness and disk I/O priority, for the calling thread or for every thread
 * listed in /proc/self/task. Policy numbers are translated to ioprio values on the way in and back
 * to the nearest policy on the way out. The bv_ functions that set something return 0 or an errno
 * value, which the Status functions wrap into an error.
 */
#include "bridge/policy.h"

#include "bridge/ioprio.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brevane::bridge {
namespace {

// Uses the raw system call because the C library has no wrapper for it.
int IoprioSet(pid_t tid, int value) {
  return static_cast<int>(
      syscall(SYS_ioprio_set, ioprio::kWhoProcess, tid, value));
}

int IoprioGet(pid_t tid) {
  return static_cast<int>(syscall(SYS_ioprio_get, ioprio::kWhoProcess, tid));
}

// The ioprio value of a policy; -1 for an unknown policy.
int IoprioOfPolicy(int policy) {
  switch (policy) {
    case kIOPolicyDefault:
      return ioprio::Value(ioprio::kClassNone, 0);
    case kIOPolicyImportant:
      return ioprio::Value(ioprio::kClassBestEffort, 0);
    case kIOPolicyThrottle:
      return ioprio::Value(ioprio::kClassIdle, 0);
    case kIOPolicyUtility:
      return ioprio::Value(ioprio::kClassBestEffort, 7);
    case kIOPolicyStandard:
      return ioprio::Value(ioprio::kClassBestEffort, 4);
    default:
      return -1;
  }
}

// Not an exact inverse of IoprioOfPolicy: best-effort levels 0 to 3 all read as important and 5 to
// 7 as utility, while setting writes only 0 and 7.
int PolicyOfIoprio(int value) {
  switch (ioprio::ClassOf(value)) {
    case ioprio::kClassRealTime:
      return kIOPolicyImportant;
    case ioprio::kClassBestEffort: {
      int level = ioprio::DataOf(value);
      if (level <= 3) return kIOPolicyImportant;
      return level == 4 ? kIOPolicyStandard : kIOPolicyUtility;
    }
    case ioprio::kClassIdle:
      return kIOPolicyThrottle;
    default:
      return kIOPolicyDefault;
  }
}

pid_t ThreadID() { return static_cast<pid_t>(syscall(SYS_gettid)); }

}  // namespace

int bv_set_qos(QoS qos) {
  int nice = qos == kQoSBackground ? 19 : qos == kQoSUtility ? 10 : 0;
  // getpriority may return -1 as a valid niceness, so only errno, cleared beforehand, tells a
  // failure.
  errno = 0;
  int process_nice = getpriority(PRIO_PROCESS, getpid());
  // The larger number is the lower priority: utility asks for 10, but in a process at 15 the
  // thread gets 15.
  if (errno == 0) nice = std::max(nice, process_nice);
  return setpriority(PRIO_PROCESS, ThreadID(), nice) == 0 ? 0 : errno;
}

void SetThreadQoS(QoS qos) { bv_set_qos(qos); }

int bv_thread_iopolicy(int policy) {
  int value = IoprioOfPolicy(policy);
  if (value < 0) return EINVAL;
  return IoprioSet(ThreadID(), value) == 0 ? 0 : errno;
}

Status SetThreadIOPolicy(int policy) {
  // Returns before the translation; calling bv_thread_iopolicy with 0 would set the class to none
  // instead.
  if (policy == 0) return {};
  int err = bv_thread_iopolicy(policy);
  if (err != 0) return FailErrno(err, "set thread disk I/O policy");
  return {};
}

int bv_leave_background(int policy) {
  int value = IoprioOfPolicy(policy);
  if (value < 0) return EINVAL;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return errno;
  int first = 0;
  while (dirent* d = readdir(tasks)) {
    // Skips "." and "..", the entries that are not thread ids.
    if (d->d_name[0] < '0' || d->d_name[0] > '9') continue;
    auto tid = static_cast<pid_t>(std::strtol(d->d_name, nullptr, 10));
    int err = 0;
    // ESRCH means that the thread ended after it was listed, which is no failure. Both settings
    // are tried for each thread, and the niceness error wins if both fail.
    if (setpriority(PRIO_PROCESS, tid, 0) != 0 && errno != ESRCH) err = errno;
    if (IoprioSet(tid, value) != 0 && errno != ESRCH && err == 0) err = errno;
    if (first == 0) first = err;
  }
  closedir(tasks);
  return first;
}

Status LeaveBackground(int policy) {
  int err = bv_leave_background(policy);
  if (err != 0) return FailErrno(err, "leave background");
  return {};
}

void bv_background_state(int* background, int* io_policy) {
  errno = 0;
  int nice = getpriority(PRIO_PROCESS, getpid());
  *background = errno == 0 && nice > 0 ? nice : 0;
  // A failed read is reported as the default policy, not as an error.
  int value = IoprioGet(getpid());
  *io_policy = value < 0 ? kIOPolicyDefault : PolicyOfIoprio(value);
}

BackgroundFacts BackgroundState() {
  BackgroundFacts facts;
  bv_background_state(&facts.background, &facts.io_policy);
  return facts;
}

int bv_disable_dataless() { return 0; }

Status DisableDatalessMaterialization() { return {}; }

}  // namespace brevane::bridge
