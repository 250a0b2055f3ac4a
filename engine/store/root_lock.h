// The per-root lock that keeps two scans of one root from running at once:
// an exclusive flock(2) on <home>/locks/<root key>.lock, held for the whole
// of a scan. flock locks belong to the open file, so the lock is held while
// the RootLock stays open and released when it closes (or when the process
// ends). The holder writes one line into the file so others can see who
// holds it and when it last showed life:
//
//   brevane-scan pid=<pid> start=<start in Unix microseconds>\n
//
// The file keeps its last line after release; whether the holder is alive
// is for the reader to decide from RootLocked and the age of the heartbeat.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::store {

using Micros = std::chrono::sys_time<std::chrono::microseconds>;

// "another brevane scan of this root is running": a non-waiting LockRoot
// found the lock held through another open lock file.
const Error& ErrLockBusy();

// Who holds (or last held) a root's lock.
struct Holder {
  int PID = 0;
  Micros Start{};  // when the holder started
  std::chrono::sys_time<std::chrono::nanoseconds> Beat{};  // last heartbeat
};

// An open, locked lock file. Closing it releases the lock.
class RootLock {
 public:
  RootLock(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  RootLock(RootLock&& other) noexcept;
  RootLock& operator=(RootLock&& other) noexcept;
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;
  ~RootLock() { Close(); }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool is_open() const { return fd_ >= 0; }
  // Releases the lock; later calls do nothing.
  void Close();

 private:
  int fd_ = -1;
  std::string path_;
};

// Opens (creating, mode 0600) the lock file at path and takes its exclusive
// lock, waiting or not; makes the file's folder (mode 0700) first.
Result<RootLock> LockFileAt(const std::string& path, bool wait);

// Replaces the lock file's content by the holder line.
Status MarkHolder(const RootLock& lock, int pid, Micros start);
// The heartbeat: sets the lock file's access and modification times to now.
Status Beat(const RootLock& lock);
// Reads the holder record of the lock file at path; takes no lock.
std::optional<Holder> ReadHolder(const std::string& path);
// Parses a holder line; nothing unless both numbers read and pid > 0.
std::optional<std::pair<int, Micros>> ParseHolderLine(std::string_view text);

}  // namespace brevane::store
