#include "bench/interrupt.h"

#include <cerrno>
#include <ctime>

namespace brevane::bench {

Interrupt::Interrupt() : ctx_(scan::Context::WithCancel(nullptr)) {
  sigemptyset(&watched_);
  sigaddset(&watched_, SIGINT);
  sigaddset(&watched_, SIGTERM);
  sigaddset(&watched_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &watched_, &before_);
  watcher_ = std::thread([this] { Watch(); });
}

Interrupt::~Interrupt() {
  done_ = true;
  watcher_.join();
  // A signal that came after the watcher's last look stays pending and is
  // taken with its default action once unblocked: the work it would have
  // stopped is over, so that is what the user asked for.
  pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

void Interrupt::Watch() {
  // Short waits: the watcher also ends when its owner goes.
  const timespec slice{0, 100'000'000};
  while (!done_.load()) {
    siginfo_t info{};
    const int sig = sigtimedwait(&watched_, &info, &slice);
    if (sig <= 0) continue;
    int none = 0;
    signal_.compare_exchange_strong(none, sig);
    stop_ = true;
    ctx_->Cancel();
  }
}

}  // namespace brevane::bench
