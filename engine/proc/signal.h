// Signalling another process safely. A process id alone may name a
// different process by the time the signal is sent (the first one ended
// and its id was reused), so the signal goes through a pidfd: the
// descriptor is opened first, the process behind the id is checked, and
// the signal then reaches that process or none.
#pragma once

#include <sys/types.h>

#include "errors/error.h"
#include "proc/start_time.h"

namespace brevane::proc {

// Sends sig to pid only while it is the process that started at `start`
// and its real user is `uid`. ErrNoSuchProcess() when it has ended or is
// another process; the system's error when the signal is refused.
Status SignalSame(int pid, Micros start, uid_t uid, int sig);

}  // namespace brevane::proc
