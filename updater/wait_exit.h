// Waiting for the app's process to end. The process is watched through a
// pidfd, which becomes readable the moment the process ends, zombie or
// not, so the swap follows the exit at once. Where pidfd_open is missing,
// signal 0 is sent every 100 ms; a process that answers it but is a zombie
// in /proc counts as ended, since a zombie answers signal 0 forever.
#pragma once

#include <chrono>

namespace brevane::updater {

// True when process pid is gone within limit, false when it still runs.
bool WaitExit(int pid, std::chrono::milliseconds limit);

// The polling form alone (the fallback), for tests.
bool WaitExitPolling(int pid, std::chrono::milliseconds limit);

}  // namespace brevane::updater
