/*
 * Both functions read the environment on each call, so a changed override takes effect at once;
 * clockNow builds on clock and drops its error.
 */
#include "cli/clock.h"

#include <cstdlib>

namespace brevane::cli {

Result<Time> clock() {
  const char* fake = std::getenv("BREVANE_FAKE_NOW");
  if (fake == nullptr || *fake == '\0') return RealNow();
  Result<Time> t = ParseRFC3339(fake);
  if (!t) {
    return Fail(
        Error::Exit(2, t.error().Wrap("BREVANE_FAKE_NOW must be RFC 3339")));
  }
  return t;
}

Time clockNow() {
  Result<Time> t = clock();
  return t ? *t : RealNow();
}

}  // namespace brevane::cli
