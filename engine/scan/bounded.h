// A call with a deadline, for system calls that may hang (a stat or open
// on a network mount that stopped answering). The call runs in a task of
// its own; the caller waits for its result or the deadline, whichever
// comes first. At the deadline the caller goes on and the task is left to
// finish whenever the system answers.
//
// The abandoned task outlives its caller, so it must touch nothing of the
// caller's stack: the function is moved into state the task shares with
// the caller, and whatever the function fills in must be captured by value
// or through a shared_ptr, never by reference. A value that arrives after
// the deadline is handed to `late` (to close a descriptor, say) and then
// dropped.
#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "errors/error.h"

namespace brevane::scan {

// The identity of the deadline error; test with err.Is(ErrNoAnswer()).
const Error& ErrNoAnswer();
// "%s: no answer for %s" (what, the deadline as duration text), carrying
// ErrNoAnswer's identity.
Error NoAnswer(std::string_view what, std::chrono::nanoseconds deadline);

namespace bounded_internal {

// Runs task on a detached thread; fails when no thread can be made.
Status Detach(std::function<void()> task);

template <class T>
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<Result<T>> result;
  bool abandoned = false;
  std::function<Result<T>()> fn;
  std::function<void(T&&)> late;
};

template <class T>
void Run(const std::shared_ptr<Slot<T>>& slot) {
  std::optional<Result<T>> out;
  try {
    out.emplace(slot->fn());
  } catch (const std::exception& e) {
    out.emplace(Fail(e.what()));
  } catch (...) {
    out.emplace(Fail("unknown exception"));
  }
  slot->fn = nullptr;  // free what the call captured
  std::unique_lock lock(slot->mu);
  if (!slot->abandoned) {
    slot->result = std::move(out);
    slot->cv.notify_one();
    return;
  }
  lock.unlock();
  if (*out && slot->late) slot->late(std::move(**out));
}

}  // namespace bounded_internal

// The function's result, or NoAnswer(what, deadline) when it has not
// returned by then.
template <class T>
Result<T> BoundedValue(std::chrono::nanoseconds deadline, std::string_view what,
                       std::function<Result<T>()> fn,
                       std::function<void(T&&)> late = {}) {
  auto slot = std::make_shared<bounded_internal::Slot<T>>();
  slot->fn = std::move(fn);
  slot->late = std::move(late);
  if (Status s =
          bounded_internal::Detach([slot] { bounded_internal::Run<T>(slot); });
      !s) {
    return Fail(s.error().Wrap(std::string(what)));
  }
  std::unique_lock lock(slot->mu);
  if (!slot->cv.wait_for(lock, deadline,
                         [&] { return slot->result.has_value(); })) {
    slot->abandoned = true;
    return Fail(NoAnswer(what, deadline));
  }
  return std::move(*slot->result);
}

// Bounded for a call that returns only an error.
Status Bounded(std::chrono::nanoseconds deadline, std::string_view what,
               std::function<Status()> fn);

}  // namespace brevane::scan
