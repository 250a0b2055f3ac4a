// The table's scratch files: unnamed files in the spill folder that vanish
// when closed. An appending file writes through a 65,536-byte buffer and
// can read back any part of what was appended, buffered or not.
#pragma once

#include <cstdint>
#include <vector>

#include "errors/error.h"
#include "spool/file.h"

namespace brevane::account {

inline constexpr std::size_t kScratchBuffer = 65536;

// Positioned writes and reads of whole byte ranges.
Status WriteAt(int fd, const void* data, std::size_t n, std::uint64_t off);
Status ReadAt(int fd, void* data, std::size_t n, std::uint64_t off);
// Reads up to n bytes at off, fewer where the file ends; the count read.
Result<std::size_t> ReadSome(int fd, void* data, std::size_t n,
                             std::uint64_t off);

class AppendFile {
 public:
  AppendFile() = default;
  explicit AppendFile(spool::File file) : file_(std::move(file)) {}

  // Appends n bytes; writes the buffer out when it fills.
  Status Append(const void* data, std::size_t n);
  // Writes the buffered bytes to the file.
  Status Flush();
  // Reads n bytes at off, which may lie in the file or in the buffer.
  Status Read(std::uint64_t off, void* data, std::size_t n) const;

  std::uint64_t Size() const { return written_ + buf_.size(); }
  int fd() const { return file_.fd(); }
  Status Close() { return file_.Close(); }

 private:
  spool::File file_;
  std::vector<std::uint8_t> buf_;
  std::uint64_t written_ = 0;  // bytes in the file
};

}  // namespace brevane::account

namespace brevane::account {

// Reads fixed-size records in order, from a file through a buffer of at
// most 65,536 bytes or from memory.
class RecordStream {
 public:
  static RecordStream FromFile(int fd, std::uint64_t size,
                               std::size_t record_size);
  static RecordStream FromMemory(std::vector<std::uint8_t> bytes,
                                 std::size_t record_size);

  // The next record, or nullptr at the end. The pointer stays valid until
  // the next call.
  Result<const std::uint8_t*> Next();

 private:
  RecordStream(int fd, std::uint64_t size, std::size_t record_size)
      : fd_(fd), size_(size), record_(record_size) {}

  int fd_ = -1;  // -1: the records are in buf_
  std::uint64_t size_ = 0;
  std::size_t record_ = 0;
  std::vector<std::uint8_t> buf_;
  std::size_t pos_ = 0;       // next record in buf_
  std::uint64_t offset_ = 0;  // file bytes read into buffers so far
};

}  // namespace brevane::account
