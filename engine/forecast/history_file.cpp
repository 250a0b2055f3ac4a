// Reading and appending the sample histories (layout in samples.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"
#include "forecast/samples.h"
#include "store/dirs.h"

namespace brevane::forecast {
namespace {

constexpr std::int64_t kOutlierSeconds = 86'400;

using Fd = files::Fd;

std::string Join(const std::string& dir, std::string_view name) {
  std::string p = dir;
  p += '/';
  p += name;
  return p;
}

std::string Header() {
  std::string h(kHistoryMagic, 4);
  for (int i = 0; i < 4; ++i) {
    h.push_back(static_cast<char>((kHistoryVersion >> (8 * i)) & 0xFF));
  }
  return h;
}

void PutRecord(std::string& out, const Record& r) {
  for (std::uint64_t w : r) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(w >> (8 * i)));
  }
}

Record GetRecord(const char* p) {
  Record r{};
  for (int k = 0; k < 5; ++k) {
    std::uint64_t w = 0;
    for (int i = 0; i < 8; ++i) {
      w |= std::uint64_t{static_cast<std::uint8_t>(p[8 * k + i])} << (8 * i);
    }
    r[k] = w;
  }
  return r;
}

// The whole content of an open regular file, read from its start; nothing
// past the length fstat gave is kept.
brevane::Result<std::string> ReadAll(int fd, const std::string& path) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return FailErrno(errno, "stat " + path);
  if (!S_ISREG(st.st_mode)) return Fail(path + ": not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxHistoryBytes) {
    return Fail(path + ": history file too large (" + std::to_string(size) +
                " bytes)");
  }
  std::string buf(size, '\0');
  std::size_t got = 0;
  while (got < buf.size()) {
    const ssize_t n = ::pread(fd, buf.data() + got, buf.size() - got,
                              static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "read " + path);
    }
    if (n == 0) break;  // shrunk meanwhile: keep what was there
    got += static_cast<std::size_t>(n);
  }
  buf.resize(got);
  return buf;
}

std::vector<Record> Decode(std::string_view content) {
  std::vector<Record> out;
  const std::size_t n = (content.size() - kHeaderSize) / kRecordSize;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    out.push_back(GetRecord(content.data() + kHeaderSize + i * kRecordSize));
  }
  return out;
}

std::int64_t TimeOf(const Record& r) { return static_cast<std::int64_t>(r[0]); }

// a lies more than a day after b (false when it cannot be told).
bool FarAfter(std::int64_t a, std::int64_t b) {
  return a > b &&
         static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b) >
             static_cast<std::uint64_t>(kOutlierSeconds);
}

Status Lock(int fd, int op, const std::string& path) {
  int rc;
  do {
    rc = ::flock(fd, op);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return FailErrno(errno, "lock " + path);
  return {};
}

std::int64_t SubSat(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (__builtin_sub_overflow(a, b, &r)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::min()
                 : std::numeric_limits<std::int64_t>::max();
  }
  return r;
}

// Floor division by 3600, so that hours before 1970 stay whole hours too.
std::int64_t HourOf(std::int64_t t) {
  std::int64_t h = t / 3600;
  if (t % 3600 < 0) --h;
  return h;
}

}  // namespace

HistoryLock& HistoryLock::operator=(HistoryLock&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void HistoryLock::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

brevane::Result<std::optional<HistoryLock>> historyLock(const std::string& dir,
                                                        bool exclusive) {
  const std::string path = Join(dir, kLockFile);
  if (exclusive) {
    if (auto made = store::MakeDirs(dir); !made) {
      return std::unexpected(made.error());
    }
  }
  auto opened = exclusive ? files::OpenOwnFile(path, O_RDWR | O_CREAT, 0600)
                          : files::OpenOwnFile(path);
  if (!opened) {
    if (!exclusive && opened.error().sys_errno() == ENOENT) {
      return std::optional<HistoryLock>();
    }
    return std::unexpected(opened.error());
  }
  const int fd = *opened;
  HistoryLock lock(fd);
  if (auto s = Lock(fd, exclusive ? LOCK_EX : LOCK_SH, path); !s) {
    return std::unexpected(s.error());
  }
  return std::optional<HistoryLock>(std::move(lock));
}

namespace {

// A record more than a day away from both of its neighbours, in the same
// direction.
bool Outlier(const Record& prev, const Record& r, const Record& next) {
  const std::int64_t t = TimeOf(r);
  const std::int64_t p = TimeOf(prev);
  const std::int64_t n = TimeOf(next);
  return (FarAfter(t, p) && FarAfter(t, n)) ||
         (FarAfter(p, t) && FarAfter(n, t));
}

// The records of readRecords, each converted with of as it is decoded: a
// year of samples is some 4 MB, and one pass into the caller's type keeps
// the read to the file's bytes and the one list handed back.
template <class T, class Of>
brevane::Result<std::vector<T>> ReadAs(const std::string& dir,
                                       std::string_view name,
                                       std::int64_t since,
                                       bool (*keep)(const Record&), Of of) {
  auto lock = historyLock(dir, false);
  if (!lock) return std::unexpected(lock.error());
  const std::string path = Join(dir, name);
  // O_NONBLOCK: a FIFO in the file's place must not hang the reader.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::vector<T>();
    return FailErrno(errno, "open " + path);
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return FailErrno(errno, "stat " + path);
  if (!S_ISREG(st.st_mode)) return Fail(path + ": not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size > kMaxHistoryBytes) {
    return Fail(path + ": history file too large (" + std::to_string(size) +
                " bytes)");
  }

  std::vector<T> out;
  if (size >= kHeaderSize) out.reserve((size - kHeaderSize) / kRecordSize);
  // The outlier rule looks at the neighbours among the kept records, so
  // each kept record is decided once the next one is known; the first and
  // the last have no two neighbours and always stay.
  Record before{}, held{};
  std::size_t kept = 0;
  auto emit = [&](const Record& r) {
    if (TimeOf(r) >= since) out.push_back(of(r));
  };
  auto take = [&](const Record& r) {
    if (keep != nullptr && !keep(r)) return;
    if (kept == 1 || (kept > 1 && !Outlier(before, held, r))) emit(held);
    before = held;
    held = r;
    ++kept;
  };

  // Read in pieces, as far as fstat's length (bytes appended meanwhile
  // are left for the next reader); a torn record at the end is ignored.
  std::vector<char> buf(kHeaderSize + 1600 * kRecordSize);
  std::size_t have = 0;
  std::uint64_t off = 0;
  bool header = false;
  while (off < size) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(buf.size() - have, size - off));
    const ssize_t got =
        ::pread(fd.get(), buf.data() + have, want, static_cast<off_t>(off));
    if (got < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "read " + path);
    }
    if (got == 0) break;  // shrunk meanwhile: keep what was there
    off += static_cast<std::uint64_t>(got);
    have += static_cast<std::size_t>(got);
    std::size_t pos = 0;
    if (!header) {
      if (have < kHeaderSize) continue;
      if (auto s = checkHeader({buf.data(), kHeaderSize}); !s) {
        return std::unexpected(s.error());
      }
      header = true;
      pos = kHeaderSize;
    }
    for (; have - pos >= kRecordSize; pos += kRecordSize) {
      take(GetRecord(buf.data() + pos));
    }
    std::memmove(buf.data(), buf.data() + pos, have - pos);
    have -= pos;
  }
  if (!header) {
    if (auto s = checkHeader({buf.data(), have}); !s) {
      return std::unexpected(s.error());
    }
  }
  if (kept > 0) emit(held);
  return out;
}

}  // namespace

brevane::Result<std::vector<Record>> readRecords(const std::string& dir,
                                                 std::string_view name,
                                                 std::int64_t since,
                                                 bool (*keep)(const Record&)) {
  return ReadAs<Record>(dir, name, since, keep,
                        [](const Record& r) { return r; });
}

brevane::Result<std::vector<Sample>> ReadSamples(const std::string& dir,
                                                 std::int64_t since) {
  return ReadAs<Sample>(dir, kSamplesFile, since, PlausibleSample, SampleOf);
}

brevane::Result<std::vector<LedgerSample>> ReadLedger(const std::string& dir,
                                                      std::int64_t since) {
  return ReadAs<LedgerSample>(dir, kLedgerFile, since, PlausibleLedger,
                              LedgerOf);
}

std::vector<bool> thinKeep(const std::vector<Record>& records,
                           std::int64_t newest, std::size_t* dropped) {
  const std::int64_t cutoff = SubSat(newest, kThinAfterSeconds);
  std::vector<bool> kept(records.size(), true);
  std::size_t gone = 0;
  // Walking backwards, the first record met of an hour is its keeper.
  std::unordered_set<std::int64_t> seen;
  for (std::size_t i = records.size(); i-- > 0;) {
    const std::int64_t t = TimeOf(records[i]);
    if (t >= cutoff) continue;
    if (!seen.insert(HourOf(t)).second) {
      kept[i] = false;
      ++gone;
    }
  }
  if (dropped != nullptr) *dropped = gone;
  return kept;
}

Status appendRecord(const std::string& dir, std::string_view name,
                    const Record& record) {
  auto lock = historyLock(dir, true);
  if (!lock) return std::unexpected(lock.error());
  const std::string path = Join(dir, name);
  Fd fd(::open(
      path.c_str(),
      O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
  if (fd.get() < 0) return FailErrno(errno, "open " + path);
  auto read = ReadAll(fd.get(), path);
  if (!read) return std::unexpected(read.error());
  std::string& content = *read;

  std::string add;
  const std::string header = Header();
  // A file holding only the start of the header (the very first append
  // was cut short) is as good as empty; anything else is left alone.
  if (content.size() < kHeaderSize &&
      std::string_view(header).starts_with(content)) {
    if (!content.empty() && ::ftruncate(fd.get(), 0) != 0) {
      return FailErrno(errno, "truncate " + path);
    }
    content = header;
    add = header;
  }
  if (auto s = checkHeader(content); !s) return s;
  const std::size_t whole =
      kHeaderSize + (content.size() - kHeaderSize) / kRecordSize * kRecordSize;
  if (whole != content.size()) {
    if (::ftruncate(fd.get(), static_cast<off_t>(whole)) != 0) {
      return FailErrno(errno, "truncate " + path);
    }
    content.resize(whole);
  }
  const std::size_t before = add.empty() ? whole : 0;
  PutRecord(add, record);
  // One write: a reader waits on the lock, and a crash leaves at most a
  // torn record that the next append cuts off.
  ssize_t n;
  do {
    n = ::write(fd.get(), add.data(), add.size());
  } while (n < 0 && errno == EINTR);
  if (n != static_cast<ssize_t>(add.size())) {
    const int err = n < 0 ? errno : ENOSPC;
    if (n > 0) (void)::ftruncate(fd.get(), static_cast<off_t>(before));
    if (n >= 0) {
      return Fail("write " + path + ": short write (" + std::to_string(n) +
                  " of " + std::to_string(add.size()) + " bytes)");
    }
    return FailErrno(err, "write " + path);
  }
  if (::fsync(fd.get()) != 0) return FailErrno(errno, "sync " + path);

  std::vector<Record> records = Decode(content);
  records.push_back(record);
  std::size_t dropped = 0;
  const std::vector<bool> kept =
      thinKeep(records, static_cast<std::int64_t>(record[0]), &dropped);
  if (dropped == 0 || dropped * 32 < records.size()) return {};

  std::string out = header;
  out.reserve(kHeaderSize + (records.size() - dropped) * kRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (kept[i]) PutRecord(out, records[i]);
  }
  auto temp = files::TempFile::Create(dir, ".history-", 0600);
  if (!temp) return std::unexpected(temp.error());
  if (auto s = temp->WriteAll(out); !s) return s;
  if (auto s = temp->Sync(); !s) return s;
  return temp->Publish(path, 0600);
}

}  // namespace brevane::forecast
