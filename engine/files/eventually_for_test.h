// Test support: waits for something a test expects to happen soon. The
// limit is generous (a minute) and only a failing test reaches it, so a
// loaded machine makes the wait longer, never the test fail.
#pragma once

#include <chrono>
#include <thread>

namespace brevane::files::testing {

inline constexpr std::chrono::milliseconds kEventLimit =
    std::chrono::minutes(1);

// Polls done until it holds or the limit passes; whether it held.
template <class F>
bool Eventually(F done, std::chrono::milliseconds limit = kEventLimit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

}  // namespace brevane::files::testing
