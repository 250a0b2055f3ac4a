// Files the engine publishes are written under a temporary name in their
// target folder and renamed into place, so a reader sees the old file or
// the new one, never a part. TempFile owns such a name: unless Publish
// succeeds, its destructor closes and removes it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "errors/error.h"

namespace brevane::files {

class TempFile {
 public:
  // Creates dir/<prefix><random> exclusively with the given mode.
  static Result<TempFile> Create(const std::string& dir,
                                 std::string_view prefix, int mode = 0600);
  // An anonymous scratch file in dir (unlinked at once; O_TMPFILE where the
  // file system has it).
  static Result<int> Anonymous(const std::string& dir);

  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  Status WriteAll(const void* data, std::size_t n);
  Status WriteAll(std::string_view s) { return WriteAll(s.data(), s.size()); }
  Status Sync();
  // Sets the mode, closes and renames onto target; the temporary name is
  // gone afterwards whatever the outcome.
  Status Publish(const std::string& target, int mode = 0600);
  // Closes and removes the file now.
  void Discard();

 private:
  TempFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_ = -1;
  std::string path_;
};

// Writes data to path through a TempFile in path's folder: write, fsync,
// rename. Mode applies to the new file.
Status WriteAtomic(const std::string& path, std::string_view data,
                   int mode = 0600, bool sync = true);

// The folder part of a path ("." when there is none).
std::string DirName(const std::string& path);

// Writes all bytes to fd, retrying short writes and EINTR. With a name,
// errors say which file ("write <name>: no space left on device").
Status WriteFd(int fd, const void* data, std::size_t n);
Status WriteFd(int fd, const void* data, std::size_t n, std::string_view name);
// Reads exactly n bytes at offset; a short read is an error.
Status ReadAt(int fd, void* data, std::size_t n, std::uint64_t offset);
// Reads a whole file.
Result<std::string> ReadFile(const std::string& path);
// Reads a whole file of at most max_bytes; a larger one is refused before
// anything is read ("read <path>: file too large", errno EFBIG), so that a
// huge file in a store document's place costs no time or memory.
Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes);

}  // namespace brevane::files
