// The on-disk form of the event journal (see events.h for what it is for).
// All integers are little-endian.
//
// The folder (EventJournalDir, mode 0700) holds:
//   lock                 empty; flock'ed exclusively by writers, shared by
//                        readers, so a reader never meets a record being
//                        written
//   counter              the last event id handed out, for every device:
//                          0  magic "BVEVCNTR"   8 bytes
//                          8  last id            u64
//                         16  CRC-32C of 0..16   u32        (20 bytes)
//                        replaced whole (temp file, fsync, rename)
//   <dev>.journal        one per device, <dev> = st_dev as 16 lower-case hex
//                        digits; replaced whole when a history starts
//
// A journal is a header and the records appended after it:
//   header:  0  magic "BVEVJRNL"                   8 bytes
//            8  version (1)                        u32
//           12  reserved (0)                       u32
//           16  device number                      u64
//           24  first id of the history            u64
//           32  history UUID, 8-4-4-4-12 upper-case hex text   36 bytes
//           68  CRC-32C of bytes 0..68             u32   (72 bytes)
//   record:  0  event id                           u64
//            8  flags                              u32
//           12  path length n (at most kMaxPath)   u32
//           16  path bytes (absolute; any bytes but NUL, not only UTF-8)
//         16+n  CRC-32C of bytes 0..16+n           u32
//         20+n  n again                            u32   (24 + n bytes)
// Record ids strictly increase and are at least the first id. The trailing
// copy of n lets a writer check the last record from the end of the file
// without reading the whole journal.
//
// Two more files belong to a recorder:
//   recorder.lock        empty; flock'ed exclusively by the recorder while
//                        it runs. Once it exists, the journals are trusted
//                        only while it is held: a recorder that died left
//                        changes unrecorded.
//   <dev>.uncovered      the folders of the device the recorder could not
//                        watch (replaced whole):
//                          0  magic "BVEVUNCV"   8 bytes
//                          8  count              u32
//                         12  per folder: length u32, path bytes
//                          …  CRC-32C of everything before   u32
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::bridge::journal {

inline constexpr std::string_view kJournalMagic = "BVEVJRNL";
inline constexpr std::string_view kCounterMagic = "BVEVCNTR";
inline constexpr std::string_view kUncoveredMagic = "BVEVUNCV";
inline constexpr std::uint32_t kVersion = 1;
inline constexpr std::size_t kHeaderSize = 72;
inline constexpr std::size_t kCounterSize = 20;
inline constexpr std::size_t kRecordOverhead = 24;
inline constexpr std::size_t kUUIDLength = 36;
// Far above any real path; a larger length marks a damaged record.
inline constexpr std::uint32_t kMaxPath = 1 << 20;

struct Header {
  std::uint64_t Dev = 0;
  std::uint64_t FirstID = 0;
  std::string UUID;
};

struct Record {
  std::uint64_t ID = 0;
  std::uint32_t Flags = 0;
  std::string Path;
};

std::string EncodeHeader(const Header& h);
// Checks magic, version, checksum and the UUID's form.
Result<Header> DecodeHeader(std::string_view bytes);

void AppendRecord(std::string& out, std::uint64_t id, std::uint32_t flags,
                  std::string_view path);

std::string EncodeCounter(std::uint64_t last_id);
Result<std::uint64_t> DecodeCounter(std::string_view bytes);

std::string EncodeUncovered(const std::vector<std::string>& folders);
// Checks magic, lengths, paths and checksum.
Result<std::vector<std::string>> DecodeUncovered(std::string_view bytes);
// The uncovered-folders file name for a device.
std::string UncoveredName(std::uint64_t dev);

// A random (version 4) UUID as 36-character upper-case text.
Result<std::string> NewUUID();
bool IsUUIDText(std::string_view s);

// The journal's file name for a device.
std::string FileName(std::uint64_t dev);
// The device of a journal file name, false for any other name.
bool ParseFileName(std::string_view name, std::uint64_t* dev);

// Reads the records of an open journal in order, from the end of the header
// up to `size`, through a buffer. Every record is checked (checksum, length,
// ids increasing and not below the first id); a record the file ends inside
// is torn. Errors name the record's offset.
class RecordReader {
 public:
  RecordReader(int fd, std::uint64_t size, std::uint64_t first_id);

  // Fills *out and returns true, or returns false at the end.
  Result<bool> Next(Record* out);
  // Where the next record begins: after a failure, the end of the last
  // sound record.
  std::uint64_t offset() const { return offset_; }

 private:
  // Makes n bytes from offset_ available in buf_; false at the file's end.
  Result<bool> Fill(std::size_t n);

  int fd_;
  std::uint64_t size_;
  std::uint64_t min_id_;
  std::uint64_t offset_ = kHeaderSize;
  std::string buf_;
  std::size_t pos_ = 0;  // offset_ within buf_
};

// The last record of a journal of `size` bytes, checked from the end; none
// when the journal holds no record, an error when the tail is not one sound
// record (torn by a crash, or damaged).
struct Tail {
  bool HasRecord = false;
  std::uint64_t LastID = 0;
};
Result<Tail> ReadTail(int fd, std::uint64_t size);

}  // namespace brevane::bridge::journal
