/*
 * Suspends coroutines until an engine reply, an engine event, a due time or a later turn of the
 * main loop. Each awaiter registers its handle first; the callbacks then only post to the main
 * thread, where the value is delivered through a slot they share with the awaiter.
 */
#include "model/awaiters.h"

#include "model/main_thread.h"

namespace brevane::model {

void Ask::await_suspend(std::coroutine_handle<> h) {
  wait(h);
  link_->request(op_, std::move(args_),
                 [slot = slot_](kit::Engine::Reply reply) {
                   postToMain([slot, reply = std::move(reply)]() mutable {
                     detail::deliver(slot, std::move(reply));
                   });
                 });
}

namespace {
// Hands the next queued event to the waiting awaiter, if both exist.
void offerEvent(const std::weak_ptr<EngineLink>& weak,
                const std::shared_ptr<detail::Slot<kit::Response>>& slot) {
  // Checked before tryNext(), so an event nobody waits for stays queued.
  if (!slot->waiting) return;
  std::shared_ptr<EngineLink> link = weak.lock();
  if (link == nullptr) return;
  std::optional<kit::Response> event = link->events().tryNext();
  if (event) detail::deliver(slot, std::move(*event));
}
}  // namespace

void NextEvent::await_suspend(std::coroutine_handle<> h) {
  wait(h);
  // Weak, so the hook set on the link's own events does not keep the link alive.
  std::weak_ptr<EngineLink> weak = link_;
  auto slot = slot_;
  link_->events().setNotify(
      [weak, slot] { postToMain([weak, slot] { offerEvent(weak, slot); }); });
  // An event queued before the hook was set.
  postToMain([weak, slot] { offerEvent(weak, slot); });
}

void Sleep::await_suspend(std::coroutine_handle<> h) {
  wait(h);
  clock_->schedule(d_, [slot = slot_] {
    postToMain([slot] { detail::deliver(slot, true); });
  });
}

void YieldToLoop::await_suspend(std::coroutine_handle<> h) {
  wait(h);
  postToMain([slot = slot_] { detail::deliver(slot, true); });
}

}  // namespace brevane::model
