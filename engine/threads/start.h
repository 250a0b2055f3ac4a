// Starting a thread is a call that can fail: the system refuses new
// threads under a process limit (RLIMIT_NPROC), out of memory or address
// space. std::thread reports that by throwing, and an uncaught throw aborts
// the process, so every thread of the engine starts here and a refusal
// becomes an error value the caller must handle.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "errors/error.h"

namespace brevane::threads {

// The errno with which the start of the thread named `what` is refused on
// purpose, or 0. Tests set a hook to make chosen starts fail as the system
// would; without one, nothing is refused.
int Refused(std::string_view what);

// The hook Refused asks; nullptr removes it. Not for concurrent use with
// starts: set it before the code under test runs.
void SetStartHook(std::function<int(std::string_view what)> hook);

// fn on a new thread, or "start <what>: <reason>" (errno kept).
template <class F>
Result<std::thread> Start(std::string_view what, F&& fn) {
  int err = Refused(what);
  if (err == 0) {
    try {
      return std::thread(std::forward<F>(fn));
    } catch (const std::system_error& e) {
      err = e.code().value();
    }
  }
  return FailErrno(err, "start " + std::string(what));
}

// Start, then detach.
template <class F>
Status Detach(std::string_view what, F&& fn) {
  auto t = Start(what, std::forward<F>(fn));
  if (!t) return std::unexpected(t.error());
  t->detach();
  return {};
}

// Lets a thread that was told to stop end on its own. Waiting for it to
// wake and exit cost a short command up to a millisecond or two (more on
// a busy machine), so the caller goes on; the thread must touch only state
// it shares by ownership. Under the sanitizers it is joined instead, so
// that they see every thread end and everything freed.
void LetEnd(std::thread t);

}  // namespace brevane::threads
