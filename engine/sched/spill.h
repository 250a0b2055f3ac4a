// The overflow of the scheduler: jobs beyond the in-memory cap, appended
// to an anonymous scratch file and read back oldest first.
//
// Record layout (little-endian, packed, back to back from offset 0):
//
//   offset  width  field
//   0       4      Node
//   4       8      Dev
//   12      8      Ino
//   20      4      path length in bytes
//   24      1      reserved, 0
//   25      len    path bytes
//
// Writes go through a 1 MiB buffer; reads are positioned (pread) so they
// never disturb the append position, and read ahead up to 64 KiB so that a
// long run of spilled jobs does not cost two system calls each. Not
// thread-safe: the scheduler calls it under its mutex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "errors/error.h"
#include "sched/job.h"

namespace brevane::sched {

inline constexpr std::size_t kSpillHeaderSize = 25;
inline constexpr std::size_t kSpillBufferSize = 1 << 20;
inline constexpr std::size_t kSpillReadAhead = 64 << 10;

class spill {
 public:
  // Takes ownership of fd, a file open for reading and appending.
  explicit spill(int fd);
  spill(const spill&) = delete;
  spill& operator=(const spill&) = delete;
  ~spill();

  // Appends one record (through the buffer).
  Status push(const Job& job);
  // Flushes the buffer and reads the oldest unread record; nullopt when
  // none is queued.
  Result<std::optional<Job>> pop();
  // Closes the file; the close error, once.
  Status close();

  int queued() const { return queued_; }

 private:
  Status flush();
  // The n bytes at rOff_, read from the file when the read-ahead lacks
  // them.
  Result<const char*> fill(std::size_t n);

  int fd_;
  std::string w_;  // buffered bytes not yet written
  std::int64_t rOff_ = 0;
  std::string r_;  // read-ahead: file bytes from rBufOff_ on
  std::int64_t rBufOff_ = 0;
  int queued_ = 0;
};

// Reads exactly n bytes at offset. Fewer bytes with no error from the
// system fail with "short read %d/%d" (bytes read, bytes wanted).
Status readFull(int fd, void* buf, std::size_t n, std::int64_t offset);

// Reads at least min and at most max bytes at offset; returns the count.
// Fewer than min bytes before the end of the file fail as readFull does.
Result<std::size_t> readAtLeast(int fd, void* buf, std::size_t min,
                                std::size_t max, std::int64_t offset);

}  // namespace brevane::sched
