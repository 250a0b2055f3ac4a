#include "scan/bounded.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "cli/duration.h"
#include "threads/start.h"

namespace brevane::scan {

const Error& ErrNoAnswer() {
  static const Error err = Error::Sentinel("no answer");
  return err;
}

Error NoAnswer(std::string_view what, std::chrono::nanoseconds deadline) {
  return ErrNoAnswer().Retext(std::string(what) + ": no answer for " +
                              cli::FormatDuration(deadline));
}

namespace bounded_internal {
namespace {

// How long a runner waits for the next task before its thread ends.
constexpr auto kRunnerIdle = std::chrono::seconds(2);

// Threads that ran a task and wait a little for the next: a scan makes
// several bounded calls in a row (the root, each exclusion, the volume),
// and starting a thread for each costs more than the call itself. A
// runner whose task hangs is simply never idle again; the next call
// starts another thread.
struct runners {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::function<void()>> tasks;  // each promised to an idle one
  int idle = 0;
};

runners*& spareState() {
  static runners* r = nullptr;
  return r;
}

// Never destroyed: an idle runner may still wait on it while the process
// exits. A child made by fork has none of its parent's runners, so it
// starts from empty state; the parent's lock is held across the fork so
// that the state left behind in the child is never half-changed.
runners& spare() {
  static std::once_flag once;
  std::call_once(once, [] {
    spareState() = new runners;
    pthread_atfork([] { spareState()->mu.lock(); },
                   [] { spareState()->mu.unlock(); },
                   [] { spareState() = new runners; });
  });
  return *spareState();
}

void runTasks(std::function<void()> task) {
  runners& r = spare();
  for (;;) {
    task();
    task = nullptr;  // free what it captured before waiting
    std::unique_lock lock(r.mu);
    ++r.idle;
    const bool handed =
        r.cv.wait_for(lock, kRunnerIdle, [&] { return !r.tasks.empty(); });
    --r.idle;
    if (!handed) return;
    task = std::move(r.tasks.front());
    r.tasks.pop_front();
  }
}

}  // namespace

Status Detach(std::function<void()> task) {
  runners& r = spare();
  {
    std::lock_guard lock(r.mu);
    if (r.idle > static_cast<int>(r.tasks.size())) {
      r.tasks.push_back(std::move(task));
      r.cv.notify_one();
      return {};
    }
  }
  return threads::Detach("task", [task = std::move(task)]() mutable {
    runTasks(std::move(task));
  });
}

}  // namespace bounded_internal

Status Bounded(std::chrono::nanoseconds deadline, std::string_view what,
               std::function<Status()> fn) {
  Result<std::monostate> r = BoundedValue<std::monostate>(
      deadline, what, [fn = std::move(fn)]() -> Result<std::monostate> {
        if (Status s = fn(); !s) return std::unexpected(s.error());
        return std::monostate{};
      });
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace brevane::scan
