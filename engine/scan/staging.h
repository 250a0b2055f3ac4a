// The entries of one listing, staged between the lister that read them and
// the aggregator that applies them. A listing stays in memory while it fits
// its free allowance plus what it could borrow from the scan's staging
// budget (in loans of at least 64 KiB); at its first entry that does not
// fit it moves, in order, to an unnamed scratch file in the spill folder
// and stays there. Memory therefore stays bounded however wide a folder is.
// The charge per entry is the scratch-file size (header and name); in
// memory the entry takes less (staging_chunks.h).
//
// Scratch file layout: staged records back to back from offset 0, each a
// 112-byte little-endian header followed by the name bytes:
//
//   0  u64 FileID      8  i64 Crtime     16  i64 Mtime      24 u64 Logical
//  32  u64 Alloc      40  u64 CloneID    48  u64 ExtFlags   56 u64 PrivateSize
//  64  u32 name length  68 u32 Flags  72 u32 EntryCount  76 u32 LinkCount
//  80  u32 Valid      84  i32 Err        88  u8 Kind        89 u8 MountPoint
//  90  u8 OtherDevice  91 21 zero bytes  112 the name
//
// A header cut short or a name length above 1,024 reads as "unexpected EOF".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/record.h"
#include "errors/error.h"
#include "scan/file_sums.h"
#include "scan/staging_budget.h"
#include "scan/staging_chunks.h"

namespace brevane::scan {

inline constexpr std::size_t kStagedHeader = 112;
inline constexpr std::size_t kStagedMaxName = 1024;
inline constexpr std::int64_t kStagingLoanStep = 64 << 10;
inline constexpr std::size_t kStagingIOBuffer = 64 << 10;

// "unexpected EOF": a staged record cut short or malformed.
const Error& ErrUnexpectedEOF();

// One staged record: header then name, appended to out.
void writeEntry(std::string& out, const bridge::Record& e);
// Decodes the header of a staged record into e (Name left empty) and
// returns the name length; fails with ErrUnexpectedEOF when the length is
// above kStagedMaxName. `header` holds kStagedHeader bytes.
brevane::Result<std::size_t> readEntry(const std::uint8_t* header,
                                       bridge::Record& e);

class stagedListing {
 public:
  // Borrows from budget when given (none: only the free allowance).
  explicit stagedListing(std::shared_ptr<stagingBudget> budget = {});
  stagedListing(const stagedListing&) = delete;
  stagedListing& operator=(const stagedListing&) = delete;
  ~stagedListing() { close(); }

  // Stages a copy of e. `allowance` is the free in-memory allowance;
  // `spillDir` the folder of the scratch file. Fails with the system's
  // error when the scratch file cannot be made or written.
  Status add(std::int64_t allowance, const std::string& spillDir,
             const bridge::Record& e);
  // Writes what the scratch file's writer still holds (nothing in memory).
  Status flush();
  // Calls fn with every entry in the order added. The record's Name is
  // valid during the call only. fn's error stops the walk and is returned.
  Status each(const std::function<Status(const bridge::Record&)>& fn) const;
  // Gives the reservation back and closes the scratch file; safe to call
  // more than once.
  void close();
  // Gives the reservation back only.
  void release();

  // The plain files the lister summed instead of staging them.
  fileSums& plainFiles() { return plain_; }

  std::int64_t n() const { return n_; }
  // Entries staged as directories.
  std::int64_t dirs() const { return dirs_; }
  bool onDisk() const { return fd_ >= 0; }
  std::int64_t bytes() const { return bytes_; }
  std::int64_t reserved() const { return reserved_; }

 private:
  Status spill(const std::string& spillDir);
  Status write(const bridge::Record& e);

  std::int64_t n_ = 0;
  std::int64_t dirs_ = 0;
  stagedChunks mem_;  // the entries while in memory
  int fd_ = -1;
  std::string w_;  // the writer's buffer
  std::int64_t bytes_ = 0;
  std::shared_ptr<stagingBudget> budget_;
  std::int64_t reserved_ = 0;
  fileSums plain_;
};

}  // namespace brevane::scan
