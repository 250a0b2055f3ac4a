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
// never disturb the append position. Not thread-safe: the scheduler calls
// it under its mutex.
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

  int fd_;
  std::string w_;  // buffered bytes not yet written
  std::int64_t rOff_ = 0;
  int queued_ = 0;
};

// Reads exactly n bytes at offset. Fewer bytes with no error from the
// system fail with "short read %d/%d" (bytes read, bytes wanted).
Status readFull(int fd, void* buf, std::size_t n, std::int64_t offset);

}  // namespace brevane::sched
