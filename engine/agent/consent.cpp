#include "agent/consent.h"

#include <atomic>

namespace brevane::agent {
namespace {

std::atomic<bool> guarded{false};

}  // namespace

bool ConsentGuarded() { return guarded.load(std::memory_order_relaxed); }

bool SetConsentGuarded(bool on) { return guarded.exchange(on); }

}  // namespace brevane::agent
