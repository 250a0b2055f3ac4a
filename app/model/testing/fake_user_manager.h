// A fake user service manager for the tests that turn background watching
// on and off through the real engine: a `systemctl` to put first on PATH,
// which keeps the enabled units as files in $FAKE_MANAGER, can hold back
// its answer to is-active (a file "hold", until a file "release"), and can
// refuse to disable (a file "refuse").
#pragma once

#include <filesystem>
#include <string>

#include "files/temp_dir_for_test.h"

namespace brevane::model::testing {

// is-active decides its answer first, then waits while told to hold, so a
// held answer is the state of when it was asked.
inline constexpr char kFakeSystemctl[] = R"(#!/bin/sh
[ "$1" = --user ] && shift
state="$FAKE_MANAGER"
case "$1" in
  daemon-reload|restart) exit 0 ;;
  enable) shift; for u in "$@"; do touch "$state/$u"; done; exit 0 ;;
  disable)
    if [ -e "$state/refuse" ]; then echo "Access denied" >&2; exit 1; fi
    rm -f "$state/$3"; exit 0 ;;
  is-active)
    if [ -e "$state/$2" ]; then answer=active; code=0
    else answer=inactive; code=3; fi
    if [ -e "$state/hold" ]; then
      rm -f "$state/hold"; touch "$state/holding"
      while [ ! -e "$state/release" ]; do sleep 0.05; done
    fi
    echo "$answer"; exit $code ;;
esac
exit 0
)";

// Writes the fake as <bin>/systemctl, runnable.
inline void InstallFakeSystemctl(const std::string& bin) {
  std::filesystem::create_directories(bin);
  files::testing::WriteText(bin + "/systemctl", kFakeSystemctl);
  std::filesystem::permissions(bin + "/systemctl",
                               std::filesystem::perms::owner_all);
}

}  // namespace brevane::model::testing
