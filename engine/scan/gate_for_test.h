// Test support: a gate that a scan's hooks wait at until the test opens
// it, so a folder or root stays silent exactly as long as the test needs
// rather than for a fixed time a loaded machine may outlast. Shared with
// the hooked threads through a shared_ptr, since an abandoned listing
// outlives the test's frames.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brevane::scan::testing {

struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  // Waits until the gate opens; after a minute it lets the thread go
  // anyway, so a test that failed before opening it does not hang.
  void Wait() {
    std::unique_lock lock(mu);
    cv.wait_for(lock, std::chrono::minutes(1), [&] { return open; });
  }
  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
};

}  // namespace brevane::scan::testing
