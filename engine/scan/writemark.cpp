/*
 * Prints one line of write counters and heap figures per mark and keeps a process-wide heap peak
 * between marks. A detached thread raises the shared atomic every 50 ms, and each mark swaps it
 * for zero, so the peak it prints covers the time since the mark before. The environment is read
 * again at each mark.
 */
#include "scan/writemark.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "bridge/usage.h"
#include "scan/heap.h"

namespace brevane::scan {
namespace {

std::atomic<std::uint64_t> peak{0};
std::atomic<bool> sampler_started{false};
std::once_flag sampler_once;

void Raise(std::uint64_t v) {
  std::uint64_t cur = peak.load(std::memory_order_relaxed);
  // A failed exchange reloads cur, so the loop ends once v is stored or the peak has reached v by
  // another thread.
  while (v > cur && !peak.compare_exchange_weak(cur, v)) {
  }
}

void StartSampler() {
  std::call_once(sampler_once, [] {
    try {
      std::thread([] {
        for (;;) {
          Raise(HeapLiveBytes());
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
      }).detach();
      sampler_started.store(true);
    } catch (const std::exception&) {
      // No sampler: the peaks fall back to the figure at each mark.
    }
  });
}

bool Enabled() {
  const char* v = std::getenv("BREVANE_DEBUG_WRITES");
  return v != nullptr && *v != '\0';
}

}  // namespace

std::string FormatWrites(std::string_view phase, std::uint64_t logical,
                         std::uint64_t physical, std::uint64_t live,
                         std::uint64_t peak_bytes, std::uint64_t maxrss) {
  constexpr std::uint64_t kMB = 1 << 20;
  return fmt::format(
      "brevane: writes {:<14} logical {} physical {} heap live {} MB peak {} "
      "MB maxrss {} MB\n",
      phase, logical, physical, live / kMB, peak_bytes / kMB, maxrss / kMB);
}

void MarkWritesTo(std::FILE* out, std::string_view phase) {
  if (!Enabled()) return;
  StartSampler();
  bridge::Usage usage = bridge::SelfUsage();
  std::uint64_t live = HeapLiveBytes();
  // The sampler may not have run since the last reset, so the live figure is the floor: a stored
  // peak of 0 with 3 MB live prints 3 MB.
  std::uint64_t phase_peak = std::max(peak.exchange(0), live);
  std::string line =
      FormatWrites(phase, usage.LogicalWritten, usage.DiskWritten, live,
                   phase_peak, bridge::MaxResidentBytes());
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void MarkWrites(std::string_view phase) { MarkWritesTo(stderr, phase); }

bool WriteSamplerStarted() { return sampler_started.load(); }

}  // namespace brevane::scan
