// Spool files: anonymous scratch files that let a scan of any size run in
// bounded memory. A spool file has no name while it is in use, so it
// takes disk space only while open, and a crash or kill leaves nothing
// behind to clean up.
#pragma once

#include <string>

#include "errors/error.h"

namespace brevane::spool {

// An owned, open file descriptor; closed when the File goes away.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  // Gives up ownership: the caller closes the descriptor.
  int Release();
  Status Close();

 private:
  int fd_ = -1;
};

// Creates a read-write scratch file in dir, mode 0600, that has no name:
// an unnamed O_TMPFILE where the file system has it, else a new file
// "brevane-spool-XXXXXX" created exclusively and unlinked at once. If that
// unlink fails the file is closed and the error returned, so no name is
// ever left behind.
Result<File> Temp(const std::string& dir);

// The named-then-unlinked way of Temp, which Temp takes where O_TMPFILE
// is not supported.
Result<File> TempNamed(const std::string& dir);

// The folder for scratch files: TMPDIR, or /tmp when that is unset or
// empty.
std::string SpillDir();

}  // namespace brevane::spool
