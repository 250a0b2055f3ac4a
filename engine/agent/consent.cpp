/*
 * Keeps one process-wide flag for the consent rules, off until the environment switch or a test
 * turns it on.
 */
#include "agent/consent.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace brevane::agent {
namespace {

std::atomic<bool> guarded{false};

}  // namespace

// Relaxed order is enough, as the flag publishes no other data.
bool ConsentGuarded() { return guarded.load(std::memory_order_relaxed); }

bool SetConsentGuarded(bool on) { return guarded.exchange(on); }

Status ConsentFromEnvironment() {
  const char* value = std::getenv("BREVANE_FAKE_CONSENT");
  if (value == nullptr || *value == '\0') return {};
  if (std::string_view(value) != "guarded") {
    return Fail(
        Error::Exit(2, Error("BREVANE_FAKE_CONSENT must be guarded or empty")));
  }
  SetConsentGuarded(true);
  return {};
}

}  // namespace brevane::agent
