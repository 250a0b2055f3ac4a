// The cancellation signal of a scan and of each lister. A context is
// cancelled once, by its owner or by the cancellation of the context it
// was derived from; whoever waits on something else at the same time
// registers a callback that wakes it.
//
// Contexts are shared (std::shared_ptr): a lister that was given up keeps
// its own context alive for as long as it still runs.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "errors/error.h"

namespace brevane::scan {

class Context {
 public:
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context();

  // A context that is cancelled with parent (and by its own Cancel). A
  // null parent gives a context only Cancel ends.
  static std::shared_ptr<Context> WithCancel(
      const std::shared_ptr<Context>& parent);

  // Cancels the context and runs every registered callback once, on the
  // calling thread. Later calls do nothing.
  void Cancel();
  bool Done() const;
  // Success while the context runs, else the cancellation error
  // (bvx::ContextCanceled, which IsCancellation recognises).
  Status Err() const;

  // Registers fn to run once at cancellation; a context already cancelled
  // runs it at once. Returns the key that Remove takes.
  std::uint64_t OnCancel(std::function<void()> fn);
  // Forgets a callback. When Cancel is running callbacks on another thread,
  // waits until they have run, so that what the callback touches may be
  // released afterwards.
  void Remove(std::uint64_t key);

 private:
  mutable std::mutex mu_;
  std::condition_variable ran_;
  bool done_ = false;
  bool running_ = false;
  std::thread::id runner_;
  std::uint64_t next_ = 1;
  std::map<std::uint64_t, std::function<void()>> callbacks_;
  std::shared_ptr<Context> parent_;
  std::uint64_t parentKey_ = 0;
};

// A registration that Removes itself when it goes out of scope.
class CancelHook {
 public:
  CancelHook(const std::shared_ptr<Context>& ctx, std::function<void()> fn)
      : ctx_(ctx), key_(ctx ? ctx->OnCancel(std::move(fn)) : 0) {}
  CancelHook(const CancelHook&) = delete;
  CancelHook& operator=(const CancelHook&) = delete;
  ~CancelHook() {
    if (ctx_) ctx_->Remove(key_);
  }

 private:
  std::shared_ptr<Context> ctx_;
  std::uint64_t key_;
};

// The error of a cancelled context (bvx::ContextCanceled).
const Error& Canceled();
// True for the error of a cancelled context (this package's or bvx's).
bool IsCancellation(const Error& err);

// A flag raised once that others can wait for (the done signal of a walk).
class Signal {
 public:
  void Raise();
  bool Raised() const;
  // Waits up to d; true when the signal is raised.
  bool WaitFor(std::chrono::nanoseconds d) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool raised_ = false;
};

}  // namespace brevane::scan
