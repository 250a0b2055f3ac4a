// The settings file has several writers in different processes (the config
// command, the agent's migration, the desktop app's own key). Each takes
// this lock around its read, change and rename, so neither loses the
// other's change: an exclusive flock(2) on <store>/config.lock. Readers
// take no lock; the rename keeps what they see whole.
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::agent {

// <store>/config.lock.
std::string ConfigLockPath(const std::string& store_dir);

// Held while the object lives; closing the file releases it.
class ConfigLock {
 public:
  explicit ConfigLock(int fd) : fd_(fd) {}
  ConfigLock(ConfigLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ConfigLock& operator=(ConfigLock&&) = delete;
  ConfigLock(const ConfigLock&) = delete;
  ConfigLock& operator=(const ConfigLock&) = delete;
  ~ConfigLock();

 private:
  int fd_ = -1;
};

// Waits for the lock. Makes the store directory (mode 0700) when needed and
// creates the lock file with mode 0600.
Result<ConfigLock> LockConfig(const std::string& store_dir);

}  // namespace brevane::agent
