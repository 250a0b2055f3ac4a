// The suspension points of the model's tasks: an engine reply, the engine's
// next event and a sleep. Each resumes its task from the event loop on the
// main thread, never inline; an awaiter whose task was ended meanwhile is
// detached, so a late reply or timer finds nothing to resume.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <string>

#include "kit/engine.h"
#include "model/clock.h"
#include "model/engine_link.h"
#include "model/task.h"

namespace brevane::model {

namespace detail {
// What a pending callback shares with its awaiter.
template <class T>
struct Slot {
  std::coroutine_handle<> waiting;
  Suspension where;
  std::optional<T> value;
};
// Delivers a value to the awaiter, if it still waits.
template <class T>
void deliver(const std::shared_ptr<Slot<T>>& slot, T value) {
  if (!slot->waiting) return;
  slot->value.emplace(std::move(value));
  std::coroutine_handle<> h = std::exchange(slot->waiting, {});
  slot->where.resume(h);
}
}  // namespace detail

// co_await ask(link, op, args): the reply, or the engine's error.
class Ask {
 public:
  Ask(std::shared_ptr<EngineLink> link, std::string op, kit::Json args)
      : link_(std::move(link)), op_(std::move(op)), args_(std::move(args)) {}
  Ask(const Ask&) = delete;
  ~Ask() {
    if (slot_) slot_->waiting = {};
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  kit::Engine::Reply await_resume() { return std::move(*slot_->value); }

 private:
  std::shared_ptr<EngineLink> link_;
  std::string op_;
  kit::Json args_;
  std::shared_ptr<detail::Slot<kit::Engine::Reply>> slot_;
};

inline Ask ask(std::shared_ptr<EngineLink> link, std::string op,
               kit::Json args = kit::Json::object()) {
  return Ask(std::move(link), std::move(op), std::move(args));
}

// co_await nextEvent(link): the engine's next event line, in arrival order.
// One task at a time may wait for events of one link.
class NextEvent {
 public:
  explicit NextEvent(std::shared_ptr<EngineLink> link)
      : link_(std::move(link)) {}
  NextEvent(const NextEvent&) = delete;
  ~NextEvent() {
    if (slot_) slot_->waiting = {};
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  kit::Response await_resume() { return std::move(*slot_->value); }

 private:
  std::shared_ptr<EngineLink> link_;
  std::shared_ptr<detail::Slot<kit::Response>> slot_;
};

inline NextEvent nextEvent(std::shared_ptr<EngineLink> link) {
  return NextEvent(std::move(link));
}

// co_await sleep(clock, d): resumes once d has passed on the clock's
// monotonic time.
class Sleep {
 public:
  Sleep(std::shared_ptr<Clock> clock, Clock::Duration d)
      : clock_(std::move(clock)), d_(d) {}
  Sleep(const Sleep&) = delete;
  ~Sleep() {
    if (slot_) slot_->waiting = {};
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() {}

 private:
  std::shared_ptr<Clock> clock_;
  Clock::Duration d_;
  std::shared_ptr<detail::Slot<bool>> slot_;
};

inline Sleep sleep(std::shared_ptr<Clock> clock, Clock::Duration d) {
  return Sleep(std::move(clock), d);
}

// co_await yieldToLoop(): lets everything already queued on the event loop
// run first.
class YieldToLoop {
 public:
  YieldToLoop() = default;
  YieldToLoop(const YieldToLoop&) = delete;
  ~YieldToLoop() {
    if (slot_) slot_->waiting = {};
  }
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() {}

 private:
  std::shared_ptr<detail::Slot<bool>> slot_;
};

inline YieldToLoop yieldToLoop() { return {}; }

}  // namespace brevane::model
