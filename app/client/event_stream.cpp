/*
 * Passes events between threads through one queue under one mutex: push adds at the back, and the
 * readers take from the front, blocking, with a time limit or not at all.
 */
#include "app/client/event_stream.h"

namespace brevane::kit {

void EventStream::setNotify(std::function<void()> notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::move(notify);
}

void EventStream::push(Response event) {
  // Copied under the lock and called after it is released, so the hook may itself call tryNext()
  // without a deadlock.
  std::function<void()> notify;
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(event));
    notify = notify_;
  }
  ready_.notify_one();
  if (notify) notify();
}

Response EventStream::next() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !queue_.empty(); });
  Response event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

std::optional<Response> EventStream::next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (!ready_.wait_for(lock, timeout, [&] { return !queue_.empty(); })) {
    return std::nullopt;
  }
  Response event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

std::optional<Response> EventStream::tryNext() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  Response event = std::move(queue_.front());
  queue_.pop_front();
  return event;
}

}  // namespace brevane::kit
