// The tree reports broken contracts and an exhausted 32-bit range by
// stopping the process: there is no sound way to continue a scan whose tree
// has lost rows or names, and the caller has nothing to recover.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace brevane::tree {

[[noreturn]] inline void Fatal(const char* message) {
  std::fputs(message, stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace brevane::tree
