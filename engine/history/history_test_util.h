// Test support: a fresh temporary directory and runs to fill histories.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "history/run.h"

namespace brevane::history::testing {

class TempDir {
 public:
  TempDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/history-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A finished run of the mode at the level.
inline Run MakeRun(std::string mode, std::string level, double seconds,
                   std::int64_t entries, std::string outcome = "done") {
  Run r;
  r.Root = "/data";
  r.Mode = std::move(mode);
  r.StartedBy = "foreground";
  r.Throttle = std::move(level);
  r.Workers = 4;
  r.DurationS = seconds;
  r.Entries = entries;
  r.Dirs = entries / 10;
  r.Outcome = std::move(outcome);
  return r;
}

}  // namespace brevane::history::testing
