// The in-memory form of a staged listing: records packed back to back in
// chunks that, once written, never move. A wide folder then costs what its
// records take, not the doubling of a growing array and the copies that
// each doubling makes (on the lister, which is the thread that limits how
// fast a wide folder lists).
//
// Packed record: u32 name length, u16 mask of the numeric fields stored,
// u8 Kind, u8 bits (1 MountPoint, 2 OtherDevice); then, in field order, each
// numeric field that is not zero (native byte order, 8 or 4 bytes); then the
// name. Fields left out read back as zero, so the round trip is exact.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bridge/record.h"
#include "errors/error.h"

namespace brevane::scan {

// The largest packed record, name excluded.
inline constexpr std::size_t kPackedMaxHead = 8 + 8 * 8 + 5 * 4;
// Chunks start small, for the many folders of a few entries, and double
// up to this size.
inline constexpr std::size_t kStagingChunkFirst = 4 << 10;
inline constexpr std::size_t kStagingChunkMax = 64 << 10;

class stagedChunks {
 public:
  stagedChunks() = default;
  stagedChunks(const stagedChunks&) = delete;
  stagedChunks& operator=(const stagedChunks&) = delete;

  // Appends a packed copy of e.
  void append(const bridge::Record& e);
  // Calls fn with every record in the order appended; the record's Name
  // points into the chunk and stays valid until clear(). fn's error stops
  // the walk and is returned.
  Status each(const std::function<Status(const bridge::Record&)>& fn) const;
  // Frees every chunk.
  void clear();

  std::size_t size() const { return n_; }

 private:
  struct chunk {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t used = 0;
    std::size_t size = 0;
  };
  std::uint8_t* room(std::size_t need);

  std::vector<chunk> chunks_;
  std::size_t n_ = 0;
};

}  // namespace brevane::scan
