/*
 * Suspends a task by storing its handle in a fresh slot, starting the work, and delivering the
 * result to that slot from a call posted to the main thread. Callbacks hold the slot, not the
 * awaiter, so a late one finds an empty handle and does nothing. The call to wait must come before
 * the work is started, since it creates the slot the callback captures.
 */
#include "app/tasks/awaiters.h"

#include <mutex>

#include "app/tasks/main_thread.h"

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
// The replies of one askAll as they come in, from any thread.
struct Gathered {
  std::mutex mutex;
  std::vector<std::optional<kit::Engine::Reply>> replies;
  std::size_t missing = 0;
};
}  // namespace

void AskAll::await_suspend(std::coroutine_handle<> h) {
  wait(h);
  auto gathered = std::make_shared<Gathered>();
  gathered->replies.resize(requests_.size());
  gathered->missing = requests_.size();
  auto finish = [slot = slot_, gathered] {
    std::vector<kit::Engine::Reply> replies;
    replies.reserve(gathered->replies.size());
    // Read without the lock: finish runs after the last reply is stored, or with no requests at
    // all.
    for (auto& reply : gathered->replies) replies.push_back(std::move(*reply));
    postToMain([slot, replies = std::move(replies)]() mutable {
      detail::deliver(slot, std::move(replies));
    });
  };
  // With no requests, no reply would ever arrive to resume the task.
  if (requests_.empty()) {
    finish();
    return;
  }
  for (std::size_t i = 0; i < requests_.size(); ++i) {
    link_->request(requests_[i].op, std::move(requests_[i].args),
                   [gathered, i, finish](kit::Engine::Reply reply) {
                     {
                       std::lock_guard lock(gathered->mutex);
                       gathered->replies[i].emplace(std::move(reply));
                       // With three requests, missing goes 3, 2, 1, 0, and only the reply that
                       // reaches 0 goes on to finish.
                       if (--gathered->missing != 0) return;
                     }
                     finish();
                   });
  }
}

namespace {
// Hands the next queued event to the waiting awaiter, if both exist.
void offerEvent(const std::weak_ptr<EngineLink>& weak,
                const std::shared_ptr<detail::Slot<kit::Response>>& slot) {
  // Checked before tryNext, since an event taken with no one waiting would be lost.
  if (!slot->waiting) return;
  std::shared_ptr<EngineLink> link = weak.lock();
  if (link == nullptr) return;
  std::optional<kit::Response> event = link->events().tryNext();
  if (event) detail::deliver(slot, std::move(*event));
}
}  // namespace

void NextEvent::await_suspend(std::coroutine_handle<> h) {
  wait(h);
  std::weak_ptr<EngineLink> weak = link_;
  auto slot = slot_;
  // Holds the link weakly, as a strong hold kept in its own event stream would keep it alive.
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
