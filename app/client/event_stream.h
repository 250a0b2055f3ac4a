// The engine's event lines, from every child in arrival order, for one
// consumer. Unbounded: events that arrive while nobody reads wait here, and
// the reader thread never blocks on a slow consumer. Never finished.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

#include "app/client/response.h"

namespace brevane::kit {

class EventStream {
 public:
  // Called after each event is queued, on the thread that queued it and
  // without any lock held: a hook to wake the consumer's event loop.
  void setNotify(std::function<void()> notify);

  void push(Response event);
  // The next event, waiting as long as it takes.
  Response next();
  // The next event, or nothing once timeout passes.
  std::optional<Response> next(std::chrono::milliseconds timeout);
  // The next event if one is queued.
  std::optional<Response> tryNext();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Response> queue_;
  std::function<void()> notify_;
};

}  // namespace brevane::kit
