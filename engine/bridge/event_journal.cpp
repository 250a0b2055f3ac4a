/*
 * Encodes and decodes the binary files of an event journal. Encoders build a string from
 * little-endian integers and seal it with a CRC-32C; decoders check size, magic and checksum
 * before they return a value. RecordReader walks the records forward through one sliding buffer,
 * with Next asking Fill for the bytes it needs, while ReadTail finds the last record from its
 * trailing length. Both use pread, so the descriptor's file position stays put. Decode the header
 * first, as its first id is the reader's lower bound. Locking, writing and closing the files are
 * left to the caller.
 */
#include "bridge/event_journal.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "crc32c/crc32c.h"

namespace brevane::bridge::journal {
namespace {

// A replay reads the whole journal (up to the recorder's 64 MiB) through
// one buffer of this size, reused: a chunk of a mebibyte made every replay
// fault in and zero-fill fresh pages for as much as the journal held, a
// few percent of a small rescan's time on a virtual machine.
constexpr std::size_t kReadChunk = 64 << 10;

// Shifting instead of copying memory keeps the file format the same on a host of either byte
// order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::string& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  out.append(b, 4);
}
void PutU64(std::string& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>(v >> (8 * i));
  out.append(b, 8);
}
std::uint32_t U32(const char* p) {
  std::uint32_t v = 0;
  // The cast matters where char is signed: a byte 0x80 would otherwise widen to 0xFFFFFF80 and
  // overwrite the higher bytes already gathered.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}
std::uint64_t U64(const char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(p[i]);
  return v;
}

std::string At(std::uint64_t offset) {
  return "record at offset " + std::to_string(offset) + ": ";
}

// Reads up to n bytes at offset, retrying EINTR and short reads.
Result<std::size_t> PreadSome(int fd, char* data, std::size_t n,
                              std::uint64_t offset) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t got =
        ::pread(fd, data + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailErrno(errno, "read");
    // End of file: the caller gets a count below n and decides whether that means a torn record.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

}  // namespace

// The fields before the UUID take 32 bytes and the UUID 36, which is the 68 that resize sets. A
// shorter UUID is padded with NULs, and DecodeHeader then refuses it as malformed.
std::string EncodeHeader(const Header& h) {
  std::string out(kJournalMagic);
  PutU32(out, kVersion);
  PutU32(out, 0);
  PutU64(out, h.Dev);
  PutU64(out, h.FirstID);
  out += h.UUID;
  out.resize(kHeaderSize - 4, '\0');
  PutU32(out, crc32c::Value(out));
  return out;
}

Result<Header> DecodeHeader(std::string_view b) {
  if (b.size() < kHeaderSize) return Fail("header: too short");
  if (b.substr(0, 8) != kJournalMagic) return Fail("header: not a journal");
  const std::uint32_t version = U32(b.data() + 8);
  // Tested before the checksum, so that a file of another version is reported as such and not as
  // damaged.
  if (version != kVersion) {
    return Fail("header: version " + std::to_string(version));
  }
  if (crc32c::Value(b.data(), kHeaderSize - 4) !=
      U32(b.data() + kHeaderSize - 4)) {
    return Fail("header: checksum mismatch");
  }
  Header h{U64(b.data() + 16), U64(b.data() + 24),
           std::string(b.substr(32, kUUIDLength))};
  if (!IsUUIDText(h.UUID)) return Fail("header: malformed UUID");
  if (h.FirstID == 0) return Fail("header: first id 0");
  return h;
}

// The checksum covers this record alone, from start, and leaves out the final length. For "/a/b" n
// is 4: path at 16, checksum at 20, length again at 24, 28 bytes in all. The caller keeps ids
// rising and paths within kMaxPath, as Next refuses others.
void AppendRecord(std::string& out, std::uint64_t id, std::uint32_t flags,
                  std::string_view path) {
  const std::size_t start = out.size();
  PutU64(out, id);
  PutU32(out, flags);
  PutU32(out, static_cast<std::uint32_t>(path.size()));
  out += path;
  PutU32(out, crc32c::Value(out.data() + start, out.size() - start));
  PutU32(out, static_cast<std::uint32_t>(path.size()));
}

std::string EncodeCounter(std::uint64_t last_id) {
  std::string out(kCounterMagic);
  PutU64(out, last_id);
  PutU32(out, crc32c::Value(out));
  return out;
}

Result<std::uint64_t> DecodeCounter(std::string_view b) {
  // The size test comes first, so the fixed offsets after it stay inside the bytes given.
  if (b.size() != kCounterSize || b.substr(0, 8) != kCounterMagic ||
      crc32c::Value(b.data(), 16) != U32(b.data() + 16)) {
    return Fail("damaged event counter");
  }
  return U64(b.data() + 8);
}

std::string EncodeUncovered(const std::vector<std::string>& folders) {
  std::string out(kUncoveredMagic);
  PutU32(out, static_cast<std::uint32_t>(folders.size()));
  for (const std::string& f : folders) {
    PutU32(out, static_cast<std::uint32_t>(f.size()));
    out += f;
  }
  PutU32(out, crc32c::Value(out));
  return out;
}

Result<std::vector<std::string>> DecodeUncovered(std::string_view b) {
  auto damaged = [] { return Fail("damaged list of unwatched folders"); };
  // 16 bytes is the smallest list: magic, a count of 0 and the checksum.
  if (b.size() < 16 || b.substr(0, 8) != kUncoveredMagic ||
      crc32c::Value(b.data(), b.size() - 4) != U32(b.data() + b.size() - 4)) {
    return damaged();
  }
  const std::string_view body = b.substr(0, b.size() - 4);
  const std::uint32_t count = U32(body.data() + 8);
  std::vector<std::string> out;
  std::size_t at = 12;
  for (std::uint32_t i = 0; i < count; ++i) {
    // at never passes body.size(), so the subtraction cannot wrap, whereas at + n might on a
    // narrow size_t. A count larger than the list holds ends here, and no memory is reserved from
    // it beforehand.
    if (body.size() - at < 4) return damaged();
    const std::uint32_t n = U32(body.data() + at);
    at += 4;
    if (n == 0 || n > kMaxPath || body.size() - at < n) return damaged();
    std::string path(body.substr(at, n));
    if (path[0] != '/' || path.find('\0') != std::string::npos) {
      return damaged();
    }
    out.push_back(std::move(path));
    at += n;
  }
  if (at != body.size()) return damaged();
  return out;
}

std::string UncoveredName(std::uint64_t dev) {
  char name[40];
  std::snprintf(name, sizeof name, "%016" PRIx64 ".uncovered", dev);
  return name;
}

Result<std::string> NewUUID() {
  // The kernel's random source, as libcrypto's own generator seeds from.
  unsigned char u[16];
  std::size_t got = 0;
  while (got < sizeof u) {
    const ssize_t n = ::getrandom(u + got, sizeof u - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return FailErrno(errno, "no random bytes for a UUID");
    got += static_cast<std::size_t>(n);
  }
  // Sets the version and variant bits over the random ones: 0xAB becomes 0x4B in byte 6, and 0xFF
  // becomes 0xBF in byte 8.
  u[6] = static_cast<unsigned char>((u[6] & 0x0F) | 0x40);
  u[8] = static_cast<unsigned char>((u[8] & 0x3F) | 0x80);
  char text[kUUIDLength + 1];
  std::snprintf(text, sizeof text,
                "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-"
                "%02X%02X%02X%02X%02X%02X",
                u[0], u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9],
                u[10], u[11], u[12], u[13], u[14], u[15]);
  return std::string(text, kUUIDLength);
}

// Checks the form only, not the version bits; lower-case hex is refused.
bool IsUUIDText(std::string_view s) {
  if (s.size() != kUUIDLength) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

std::string FileName(std::uint64_t dev) {
  char name[32];
  std::snprintf(name, sizeof name, "%016" PRIx64 ".journal", dev);
  return name;
}

// The inverse of FileName. Upper-case digits are refused, so a device has one spelling, and *dev
// is written only on success. Sixteen digits of 4 bits fill the 64 exactly.
bool ParseFileName(std::string_view name, std::uint64_t* dev) {
  constexpr std::string_view kSuffix = ".journal";
  if (name.size() != 16 + kSuffix.size() || !name.ends_with(kSuffix)) {
    return false;
  }
  std::uint64_t v = 0;
  for (char c : name.substr(0, 16)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return false;
    }
    v = (v << 4) | static_cast<std::uint64_t>(digit);
  }
  *dev = v;
  return true;
}

RecordReader::RecordReader(int fd, std::uint64_t size, std::uint64_t first_id)
    : fd_(fd), size_(size), min_id_(first_id) {}

Result<bool> RecordReader::Fill(std::size_t n) {
  // size_ is fixed at construction, so records appended later are not read.
  if (offset_ + n > size_) return false;
  if (buf_.size() - pos_ >= n) return true;
  buf_.erase(0, pos_);
  pos_ = 0;
  const std::uint64_t have_end = offset_ + buf_.size();
  // Reads at least what is missing and normally a whole chunk, but not past size_. With 10 bytes
  // buffered, n = 16 and 100 bytes left, want is min(max(6, 65536), 100) = 100.
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(
      std::max(n - buf_.size(), kReadChunk), size_ - have_end));
  const std::size_t old = buf_.size();
  // The read fills the new bytes: they are not zeroed first.
  Result<std::size_t> got = 0;
  buf_.resize_and_overwrite(old + want, [&](char* p, std::size_t) {
    got = PreadSome(fd_, p + old, want, have_end);
    // On a failed read the length goes back to old, so the string never counts bytes that were not
    // written.
    return old + (got ? *got : 0);
  });
  if (!got) return std::unexpected(got.error());
  // The file shrank under us: what is missing is torn.
  return buf_.size() >= n;
}

Result<bool> RecordReader::Next(Record* out) {
  if (offset_ >= size_) return false;
  auto fixed = Fill(16);
  if (!fixed) return std::unexpected(fixed.error());
  if (!*fixed) return Fail(At(offset_) + "torn (the file ends inside it)");
  const char* p = buf_.data() + pos_;
  const std::uint32_t n = U32(p + 12);
  // Checked before the second Fill, so a damaged length cannot make the buffer grow to gigabytes.
  if (n > kMaxPath) {
    return Fail(At(offset_) + "path length " + std::to_string(n));
  }
  auto whole = Fill(kRecordOverhead + n);
  if (!whole) return std::unexpected(whole.error());
  if (!*whole) return Fail(At(offset_) + "torn (the file ends inside it)");
  // Fill may have moved or reallocated buf_, so the earlier pointer is no longer valid.
  p = buf_.data() + pos_;
  if (crc32c::Value(p, 16 + n) != U32(p + 16 + n) || U32(p + 20 + n) != n) {
    return Fail(At(offset_) + "checksum mismatch");
  }
  const std::uint64_t id = U64(p);
  if (id < min_id_) {
    return Fail(At(offset_) + "id " + std::to_string(id) + " out of order");
  }
  // *out, min_id_ and the offsets change only after all checks have passed; this is why offset()
  // still marks the end of the last sound record after a failure.
  out->ID = id;
  out->Flags = U32(p + 8);
  out->Path.assign(p + 16, n);
  min_id_ = id + 1;
  pos_ += kRecordOverhead + n;
  offset_ += kRecordOverhead + n;
  return true;
}

Result<Tail> ReadTail(int fd, std::uint64_t size) {
  if (size == kHeaderSize) return Tail{};
  const std::string bad = "the last record is damaged or torn";
  if (size < kHeaderSize + kRecordOverhead) return Fail(bad);
  char trailer[8];
  auto got = PreadSome(fd, trailer, 8, size - 8);
  if (!got) return std::unexpected(got.error());
  if (*got != 8) return Fail(bad);
  const std::uint32_t n = U32(trailer + 4);
  // size is at least 96 here, so the subtraction cannot wrap. The test keeps the supposed record
  // from reaching back into the header.
  if (n > kMaxPath || size - kHeaderSize < kRecordOverhead + n) {
    return Fail(bad);
  }
  std::string rec(kRecordOverhead + n, '\0');
  // With size 200 and n = 10 the record is 34 bytes long and starts at 166. Its own length field
  // must then agree with the trailing copy.
  got = PreadSome(fd, rec.data(), rec.size(), size - rec.size());
  if (!got) return std::unexpected(got.error());
  if (*got != rec.size() || U32(rec.data() + 12) != n ||
      crc32c::Value(rec.data(), 16 + n) != U32(rec.data() + 16 + n)) {
    return Fail(bad);
  }
  return Tail{true, U64(rec.data())};
}

}  // namespace brevane::bridge::journal
