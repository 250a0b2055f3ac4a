/*
 * Keeps jobs in a file as a first-in, first-out queue of length-prefixed records. push collects
 * records in w_, and flush writes them out when the next one would not fit; pop asks fill for the
 * bytes at rOff_, which come from r_ or, after a flush, from the file. The append position belongs
 * to the descriptor and the read position is rOff_, so the two ends move independently. Records
 * already read stay in the file.
 */
#include "sched/spill.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "files/temp_file.h"

namespace brevane::sched {
namespace {

void PutU32(char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
void PutU64(char* p, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(v >> (8 * i));
}
// The bytes must be unsigned: a signed char of 0x80 or more would sign-extend and overwrite the
// higher bits in the OR.
std::uint32_t GetU32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
  return v;
}
std::uint64_t GetU64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

}  // namespace

Result<std::size_t> readAtLeast(int fd, void* buf, std::size_t min,
                                std::size_t max, std::int64_t offset) {
  char* p = static_cast<char*>(buf);
  std::size_t got = 0;
  // Stops once min bytes are in, so a record at the end of the file is readable although the
  // read-ahead after it comes up short.
  while (got < min) {
    ssize_t r =
        ::pread(fd, p + got, max - got,
                static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "read spill file");
    }
    if (r == 0) {
      return Fail("short read " + std::to_string(got) + "/" +
                  std::to_string(min));
    }
    got += static_cast<std::size_t>(r);
  }
  return got;
}

Status readFull(int fd, void* buf, std::size_t n, std::int64_t offset) {
  Result<std::size_t> got = readAtLeast(fd, buf, n, n, offset);
  if (!got) return std::unexpected(got.error());
  return {};
}

spill::spill(int fd) : fd_(fd) { w_.reserve(kSpillBufferSize); }

spill::~spill() { (void)close(); }

Status spill::push(const Job& job) {
  // The length field has four bytes; a truncated length would misplace the start of each later
  // record.
  if (job.Path.size() > std::numeric_limits<std::uint32_t>::max()) {
    return Fail("path of " + std::to_string(job.Path.size()) +
                " bytes is too long to spill");
  }
  char header[kSpillHeaderSize] = {};
  PutU32(header, job.Node);
  PutU64(header + 4, job.Dev);
  PutU64(header + 12, job.Ino);
  PutU32(header + 20, static_cast<std::uint32_t>(job.Path.size()));
  // Flushing first also keeps the order for an oversized record, which is written directly and
  // must land after those still buffered.
  if (w_.size() + kSpillHeaderSize + job.Path.size() > kSpillBufferSize) {
    if (Status s = flush(); !s) return s;
  }
  if (kSpillHeaderSize + job.Path.size() > kSpillBufferSize) {
    // Bigger than the whole buffer: straight to the file.
    if (Status s = files::WriteFd(fd_, header, sizeof header); !s) return s;
    if (Status s = files::WriteFd(fd_, job.Path.data(), job.Path.size()); !s)
      return s;
  } else {
    w_.append(header, sizeof header);
    w_.append(job.Path);
  }
  ++queued_;
  return {};
}

Status spill::flush() {
  if (w_.empty()) return {};
  Status s = files::WriteFd(fd_, w_.data(), w_.size());
  w_.clear();
  return s;
}

Result<const char*> spill::fill(std::size_t n) {
  std::size_t pos = static_cast<std::size_t>(rOff_ - rBufOff_);
  // With rBufOff_ 0, rOff_ 65500 and 65536 bytes in r_, a request for 25 bytes is served here,
  // while one for 50 reads again from 65500.
  if (rOff_ >= rBufOff_ && pos + n <= r_.size()) return r_.data() + pos;
  if (Status s = flush(); !s) return std::unexpected(s.error());
  r_.resize(std::max(n, kSpillReadAhead));
  Result<std::size_t> got = readAtLeast(fd_, r_.data(), n, r_.size(), rOff_);
  if (!got) {
    r_.clear();
    return std::unexpected(got.error());
  }
  r_.resize(*got);
  rBufOff_ = rOff_;
  return r_.data();
}

Result<std::optional<Job>> spill::pop() {
  if (queued_ == 0) return std::optional<Job>();
  Result<const char*> header = fill(kSpillHeaderSize);
  if (!header) return std::unexpected(header.error());
  const auto* h = reinterpret_cast<const unsigned char*>(*header);
  Job job;
  job.Node = GetU32(h);
  job.Dev = GetU64(h + 4);
  job.Ino = GetU64(h + 12);
  std::size_t len = GetU32(h + 20);
  // This fill may replace r_, which leaves h dangling. rOff_ has not moved yet, so header and path
  // come back as one contiguous run.
  Result<const char*> record = fill(kSpillHeaderSize + len);
  if (!record) return std::unexpected(record.error());
  job.Path.assign(*record + kSpillHeaderSize, len);
  rOff_ += static_cast<std::int64_t>(kSpillHeaderSize + len);
  --queued_;
  return std::optional<Job>(std::move(job));
}

Status spill::close() {
  if (fd_ < 0) return {};
  int fd = fd_;
  // Cleared before the system call, so a second close or the destructor does nothing, even after
  // an error.
  fd_ = -1;
  w_.clear();
  r_.clear();
  if (::close(fd) != 0) return FailErrno(errno, "close spill file");
  return {};
}

}  // namespace brevane::sched
