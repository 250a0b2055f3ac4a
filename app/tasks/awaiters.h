// The suspension points of the model's tasks: an engine reply, the engine's
// next event and a sleep. Each resumes its task from the event loop on the
// main thread, never inline; an awaiter whose task was ended meanwhile is
// detached, so a late reply or timer finds nothing to resume.
#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/client/engine.h"
#include "app/tasks/clock.h"
#include "app/tasks/engine_link.h"
#include "app/tasks/task.h"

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
// An awaiter whose value arrives through a slot; going away (its task
// ended) detaches the slot from the callback that would resume it.
template <class T>
class SlotAwaiter {
 public:
  SlotAwaiter() = default;
  SlotAwaiter(const SlotAwaiter&) = delete;
  ~SlotAwaiter() {
    if (slot_) slot_->waiting = {};
  }
  bool await_ready() const noexcept { return false; }

 protected:
  // A fresh slot waiting with h, at the current suspension.
  void wait(std::coroutine_handle<> h) {
    slot_ = std::make_shared<Slot<T>>();
    slot_->waiting = h;
    slot_->where = Suspension::here();
  }
  std::shared_ptr<Slot<T>> slot_;
};
}  // namespace detail

// co_await ask(link, op, args): the reply, or the engine's error.
class Ask : public detail::SlotAwaiter<kit::Engine::Reply> {
 public:
  Ask(std::shared_ptr<EngineLink> link, std::string op, kit::Json args)
      : link_(std::move(link)), op_(std::move(op)), args_(std::move(args)) {}
  void await_suspend(std::coroutine_handle<> h);
  kit::Engine::Reply await_resume() { return std::move(*slot_->value); }

 private:
  std::shared_ptr<EngineLink> link_;
  std::string op_;
  kit::Json args_;
};

inline Ask ask(std::shared_ptr<EngineLink> link, std::string op,
               kit::Json args = kit::Json::object()) {
  return Ask(std::move(link), std::move(op), std::move(args));
}

// co_await askAll(link, requests): every request sent at once, so that the
// engine works on the next while the client decodes the one before; the
// replies in the order asked, once the last has arrived.
class AskAll : public detail::SlotAwaiter<std::vector<kit::Engine::Reply>> {
 public:
  struct Request {
    std::string op;
    kit::Json args;
  };
  AskAll(std::shared_ptr<EngineLink> link, std::vector<Request> requests)
      : link_(std::move(link)), requests_(std::move(requests)) {}
  void await_suspend(std::coroutine_handle<> h);
  std::vector<kit::Engine::Reply> await_resume() {
    return std::move(*slot_->value);
  }

 private:
  std::shared_ptr<EngineLink> link_;
  std::vector<Request> requests_;
};

inline AskAll askAll(std::shared_ptr<EngineLink> link,
                     std::vector<AskAll::Request> requests) {
  return AskAll(std::move(link), std::move(requests));
}

// co_await nextEvent(link): the engine's next event line, in arrival order.
// One task at a time may wait for events of one link.
class NextEvent : public detail::SlotAwaiter<kit::Response> {
 public:
  explicit NextEvent(std::shared_ptr<EngineLink> link)
      : link_(std::move(link)) {}
  void await_suspend(std::coroutine_handle<> h);
  kit::Response await_resume() { return std::move(*slot_->value); }

 private:
  std::shared_ptr<EngineLink> link_;
};

inline NextEvent nextEvent(std::shared_ptr<EngineLink> link) {
  return NextEvent(std::move(link));
}

// co_await sleep(clock, d): resumes once d has passed on the clock's
// monotonic time.
class Sleep : public detail::SlotAwaiter<bool> {
 public:
  Sleep(std::shared_ptr<Clock> clock, Clock::Duration d)
      : clock_(std::move(clock)), d_(d) {}
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() {}

 private:
  std::shared_ptr<Clock> clock_;
  Clock::Duration d_;
};

inline Sleep sleep(std::shared_ptr<Clock> clock, Clock::Duration d) {
  return Sleep(std::move(clock), d);
}

// co_await yieldToLoop(): lets everything already queued on the event loop
// run first.
class YieldToLoop : public detail::SlotAwaiter<bool> {
 public:
  void await_suspend(std::coroutine_handle<> h);
  void await_resume() {}
};

inline YieldToLoop yieldToLoop() { return {}; }

}  // namespace brevane::model
