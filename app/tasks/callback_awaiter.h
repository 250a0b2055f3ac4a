// co_await FromCallback<T>(start): runs start with a function that takes
// the result, called once from any thread (or at once), and resumes the
// task with it on the main thread through the event loop, like the other
// awaiters (app/tasks/awaiters.h).
#pragma once

#include <coroutine>
#include <functional>
#include <memory>

#include "app/tasks/awaiters.h"
#include "app/tasks/main_thread.h"

namespace brevane::model {

template <class T>
class FromCallback {
 public:
  using Start = std::function<void(std::function<void(T)>)>;
  explicit FromCallback(Start start) : start_(std::move(start)) {}
  FromCallback(const FromCallback&) = delete;
  ~FromCallback() {
    if (slot_) slot_->waiting = {};
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) {
    slot_ = std::make_shared<detail::Slot<T>>();
    slot_->waiting = h;
    slot_->where = detail::Suspension::here();
    start_([slot = slot_](T value) {
      postToMain([slot, value = std::move(value)]() mutable {
        detail::deliver(slot, std::move(value));
      });
    });
  }
  T await_resume() { return std::move(*slot_->value); }

 private:
  Start start_;
  std::shared_ptr<detail::Slot<T>> slot_;
};

}  // namespace brevane::model
