// The optional CPU profile of one engine run: when BREVANE_CPUPROFILE names
// a file, the run is profiled into it (gperftools' format, read with
// pprof). A profile that cannot be written is skipped without a word: it is
// a diagnostic and must never change what a command does or prints.
#pragma once

namespace brevane::cmd {

class CpuProfile {
 public:
  // Creates or truncates the file (mode 0666 less the umask) and starts
  // profiling; does nothing when the variable is unset or empty.
  static CpuProfile FromEnvironment();

  CpuProfile(CpuProfile&& other) noexcept : running_(other.running_) {
    other.running_ = false;
  }
  CpuProfile& operator=(CpuProfile&&) = delete;
  CpuProfile(const CpuProfile&) = delete;
  CpuProfile& operator=(const CpuProfile&) = delete;
  // Stops profiling and flushes the file.
  ~CpuProfile();

  bool running() const { return running_; }

 private:
  explicit CpuProfile(bool running) : running_(running) {}
  bool running_;
};

}  // namespace brevane::cmd
