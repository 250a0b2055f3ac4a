// The reusable buffers of one lister and the reads that fill them.
//
// A listing opens a folder (OpenDir), then calls ReadBulk with the same
// descriptor until it reports the end of the folder; or, after deciding to
// fall back, opens a DirStream on that descriptor and calls ReadDir until
// the end. Records name entries through views into the batch's name buffer:
// copy what you keep before the next read on the same Batch.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "bridge/native.h"
#include "bridge/record.h"
#include "errors/error.h"

namespace brevane::bridge {

class DirStream;

class Batch {
 public:
  // `size` bytes for the directory buffer and for the name buffer, size / 64
  // + 1 entry slots. Sizes below 4,096 bytes are raised to 4,096 so that any
  // name fits.
  explicit Batch(std::size_t size);

  // Reads the next entries of the folder `fd` (getdents64, then statx per
  // entry) and appends one Record per entry. Returns true at the end of the
  // folder (nothing appended). A failed read appends nothing.
  Result<bool> ReadBulk(int fd, std::vector<Record>& records);

  // The fallback: the same records from readdir on the stream.
  Result<bool> ReadDir(DirStream& stream, std::vector<Record>& records);

  // ReadBulk in three steps, for callers that split the stat work of a wide
  // folder across threads (see StatPool): ReadNames fills the slots with
  // names only; StatEntries may then run concurrently on disjoint slot
  // ranges; AppendRecords converts the slots. ReadNames returns true at the
  // end of the folder. `dev`, when the caller knows the folder's device
  // (from its own status after opening it), spares a status per read.
  Result<bool> ReadNames(int fd, std::optional<std::uint64_t> dev = {});
  std::size_t pending() const { return static_cast<std::size_t>(count_); }
  void StatEntries(int fd, std::size_t first, std::size_t last);
  void AppendRecords(std::vector<Record>& records) const;
  // The record of slot i (i < pending()), for callers that take the
  // entries one by one rather than copy them all out first.
  Record RecordAt(std::size_t i) const;

  std::size_t slots() const { return slots_.size(); }

 private:
  // The folder's facts, with the file-system class cached per device.
  int FolderFactsOf(int fd, std::optional<std::uint64_t> dev,
                    FolderFacts* facts);
  Result<bool> Finish(int err, bool eof, const char* what);

  // Left uninitialised: every read fills what it then looks at, and a
  // lister's buffers are made at the start of every scan, where zeroing
  // them would touch every page of them for nothing.
  template <class T>
  struct buffer {
    explicit buffer(std::size_t n) : items(new T[n]), count(n) {}
    T* data() const { return items.get(); }
    std::size_t size() const { return count; }
    T& operator[](std::size_t i) const { return items[i]; }
    std::unique_ptr<T[]> items;
    std::size_t count;
  };
  buffer<unsigned char> dirents_;
  buffer<bv_entry> slots_;
  buffer<char> names_;
  std::int32_t count_ = 0;
  FolderFacts folder_;
  std::vector<FolderFacts> sharing_by_dev_;
};

inline Batch NewBatch(std::size_t size) { return Batch(size); }

// A fallback reader: a directory stream on a duplicate of the caller's
// descriptor (the caller still closes its own).
class DirStream {
 public:
  DirStream() = default;
  DirStream(DirStream&& other) noexcept : h_(other.h_) { other.h_ = nullptr; }
  DirStream& operator=(DirStream&& other) noexcept;
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() { Close(); }

  int fd() const;
  // Closes the stream; a second call does nothing.
  void Close();

 private:
  friend Result<DirStream> OpenDirStream(int fd);
  friend class Batch;
  bv_readdir_handle* h_ = nullptr;
};

// "open directory stream: %w" on failure.
Result<DirStream> OpenDirStream(int fd);

}  // namespace brevane::bridge
