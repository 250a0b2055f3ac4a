/*
 * Spreads one cancellation to callbacks and derived contexts, and lets threads wait on a one-shot
 * flag. WithCancel hooks a child into its parent's callbacks, Cancel takes the whole map and runs
 * it, and the child's destructor unhooks it.
 */
#include "scan/context.h"

#include <utility>
#include <vector>

#include "bvx/shared_with.h"

namespace brevane::scan {

Context::~Context() {
  if (parent_) parent_->Remove(parentKey_);
}

std::shared_ptr<Context> Context::WithCancel(
    const std::shared_ptr<Context>& parent) {
  auto ctx = std::make_shared<Context>();
  if (parent) {
    // Weak, since the child already owns its parent: a strong pointer in the parent's callback
    // would form a cycle.
    std::weak_ptr<Context> weak = ctx;
    ctx->parent_ = parent;
    ctx->parentKey_ = parent->OnCancel([weak] {
      if (auto c = weak.lock()) c->Cancel();
    });
  }
  return ctx;
}

void Context::Cancel() {
  std::map<std::uint64_t, std::function<void()>> run;
  {
    std::lock_guard lock(mu_);
    if (done_) return;
    done_ = true;
    running_ = true;
    runner_ = std::this_thread::get_id();
    run.swap(callbacks_);
  }
  // Runs without mu_, so a callback may call Done, OnCancel or Remove on this context without
  // deadlocking.
  for (auto& [key, fn] : run) fn();
  std::lock_guard lock(mu_);
  running_ = false;
  ran_.notify_all();
}

bool Context::Done() const {
  std::lock_guard lock(mu_);
  return done_;
}

Status Context::Err() const {
  if (Done()) return Fail(Canceled());
  return {};
}

std::uint64_t Context::OnCancel(std::function<void()> fn) {
  std::unique_lock lock(mu_);
  std::uint64_t key = next_++;
  if (!done_) {
    callbacks_.emplace(key, std::move(fn));
    return key;
  }
  lock.unlock();
  fn();
  return key;
}

void Context::Remove(std::uint64_t key) {
  std::unique_lock lock(mu_);
  callbacks_.erase(key);
  // A callback that drops a child's last reference gets here on the cancelling thread; waiting
  // would hang it, as running_ clears only after the loop in Cancel.
  if (runner_ == std::this_thread::get_id()) return;
  ran_.wait(lock, [&] { return !running_; });
}

const Error& Canceled() { return bvx::ContextCanceled(); }

bool IsCancellation(const Error& err) { return bvx::IsContextError(err); }

void Signal::Raise() {
  std::lock_guard lock(mu_);
  raised_ = true;
  cv_.notify_all();
}

bool Signal::Raised() const {
  std::lock_guard lock(mu_);
  return raised_;
}

bool Signal::WaitFor(std::chrono::nanoseconds d) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, d, [&] { return raised_; });
}

}  // namespace brevane::scan
