/*
 * Moves byte ranges between memory and scratch files at explicit offsets, so calls neither use nor
 * move the shared file position. Appended bytes collect in a buffer that stands for the range
 * starting at written_; a flush writes it there and advances written_, and reads split at that
 * same boundary. Records are then streamed either through the positioned read or from memory, with
 * one refill test serving both. A stream sees only what has reached the file, so an appender must
 * be flushed before its descriptor is streamed.
 */
#include "account/scratch.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brevane::account {

Status WriteAt(int fd, const void* data, std::size_t n, std::uint64_t off) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(off));
    // An interrupted call has moved no bytes, so the unchanged range is tried again.
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return FailErrno(errno, "account: write scratch file");
    if (w == 0) return Fail("account: write scratch file: no progress");
    p += w;
    n -= static_cast<std::size_t>(w);
    off += static_cast<std::uint64_t>(w);
  }
  return {};
}

Status ReadAt(int fd, void* data, std::size_t n, std::uint64_t off) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (n > 0) {
    ssize_t r = ::pread(fd, p, n, static_cast<off_t>(off));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return FailErrno(errno, "account: read scratch file");
    if (r == 0) return Fail("account: read scratch file: unexpected end");
    p += r;
    n -= static_cast<std::size_t>(r);
    off += static_cast<std::uint64_t>(r);
  }
  return {};
}

Result<std::size_t> ReadSome(int fd, void* data, std::size_t n,
                             std::uint64_t off) {
  auto* p = static_cast<std::uint8_t*>(data);
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = ::pread(fd, p + got, n - got, static_cast<off_t>(off + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return FailErrno(errno, "account: read scratch file");
    // Unlike in ReadAt, the file's end is a normal result, shown by a count below n.
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

Status AppendFile::Append(const void* data, std::size_t n) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  if (buf_.capacity() < kScratchBuffer) buf_.reserve(kScratchBuffer);
  while (n > 0) {
    // With 65,000 bytes buffered, an append of 1,000 takes 536, flushes the full buffer, then
    // keeps 464.
    std::size_t take = std::min(n, kScratchBuffer - buf_.size());
    buf_.insert(buf_.end(), p, p + take);
    p += take;
    n -= take;
    if (buf_.size() == kScratchBuffer) {
      if (auto st = Flush(); !st) return st;
    }
  }
  return {};
}

Status AppendFile::Flush() {
  if (buf_.empty()) return {};
  if (auto st = WriteAt(file_.fd(), buf_.data(), buf_.size(), written_); !st) {
    return st;
  }
  // Advanced only after the whole buffer is written, so a failed flush can be repeated over the
  // same range.
  written_ += buf_.size();
  buf_.clear();
  return {};
}

Status AppendFile::Read(std::uint64_t off, void* data, std::size_t n) const {
  auto* p = static_cast<std::uint8_t*>(data);
  // With 100 bytes written and 20 buffered, a read of 30 at 90 takes 10 from the file and 20 from
  // the buffer.
  if (off < written_) {
    std::size_t from_file =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, written_ - off));
    if (auto st = ReadAt(file_.fd(), p, from_file, off); !st) return st;
    p += from_file;
    n -= from_file;
    off += from_file;
  }
  if (n == 0) return {};
  if (off + n > Size()) return Fail("account: read past the scratch file end");
  std::memcpy(p, buf_.data() + (off - written_), n);
  return {};
}

}  // namespace brevane::account

namespace brevane::account {

RecordStream RecordStream::FromFile(int fd, std::uint64_t size,
                                    std::size_t record_size) {
  // Drops a trailing partial record: 20 bytes of 8-byte records count as 16.
  return RecordStream(fd, size - size % record_size, record_size);
}

RecordStream RecordStream::FromMemory(std::vector<std::uint8_t> bytes,
                                      std::size_t record_size) {
  RecordStream s(-1, 0, record_size);
  bytes.resize(bytes.size() - bytes.size() % record_size);
  s.buf_ = std::move(bytes);
  return s;
}

Result<const std::uint8_t*> RecordStream::Next() {
  if (pos_ + record_ > buf_.size()) {
    if (fd_ < 0 || offset_ >= size_) return nullptr;
    // Whole records only, so none straddles two refills: 24-byte records give chunks of 65,520.
    std::size_t chunk = kScratchBuffer - kScratchBuffer % record_;
    std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>(chunk, size_ - offset_));
    buf_.resize(n);
    if (auto st = ReadAt(fd_, buf_.data(), n, offset_); !st) {
      return std::unexpected(st.error());
    }
    offset_ += n;
    pos_ = 0;
  }
  const std::uint8_t* rec = buf_.data() + pos_;
  pos_ += record_;
  return rec;
}

}  // namespace brevane::account
