/*
 * Splits a stop into two steps: the handler only stores to process-wide atomics, and a thread
 * polling every 50 ms does the cancelling outside signal context. The destructor ends that thread
 * before it restores the earlier handlers.
 */
#include "bench/interrupt.h"

#include <chrono>

namespace brevane::bench {
namespace {

// What the handler may touch: lock-free atomics only.
std::atomic<bool> g_stop{false};
std::atomic<int> g_signal{0};

void OnSignal(int sig) {
  int none = 0;
  // Succeeds only while the value is 0, so the first signal is kept; stored before the flag, so
  // whoever sees the flag finds the number.
  g_signal.compare_exchange_strong(none, sig);
  g_stop.store(true);
}

}  // namespace

Interrupt::Interrupt() : ctx_(scan::Context::WithCancel(nullptr)) {
  g_stop = false;
  g_signal = 0;
  for (int i = 0; i < 3; ++i) {
    struct sigaction now {};
    now.sa_handler = OnSignal;
    sigemptyset(&now.sa_mask);
    now.sa_flags = SA_RESTART;
    if (::sigaction(kSignals[i], nullptr, &before_[i]) != 0) continue;
    if (before_[i].sa_handler == SIG_IGN) continue;
    installed_[i] = ::sigaction(kSignals[i], &now, nullptr) == 0;
  }
  watcher_ = std::thread([this] {
    while (!done_.load()) {
      if (g_stop.load()) {
        ctx_->Cancel();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
}

Interrupt::~Interrupt() {
  done_ = true;
  watcher_.join();
  for (int i = 0; i < 3; ++i) {
    if (installed_[i]) ::sigaction(kSignals[i], &before_[i], nullptr);
  }
}

const std::atomic<bool>* Interrupt::flag() const { return &g_stop; }

int Interrupt::signal() const { return g_signal.load(); }

}  // namespace brevane::bench
