// The sample histories of the store directory: samples.bin (one free-space
// sample of the Data volume per agent tick) and ledger.bin (the volume's
// space accounting, at most hourly). Both files share this layout, all
// little-endian:
//
//   offset  size    field
//   0       4       magic "BVS1"
//   4       4       version, unsigned 32-bit, 1
//   8       40 x n  records of five 64-bit words, no padding
//
// The files carry no checksum and are appended in place, so a file may end
// in a torn record (a crash during an append): readers ignore it and the
// next append cuts it off. The magic alone identifies nothing: the store's
// shared-objects files start with "BVS1" too (their version is a 16-bit 3
// followed by a header size), so the header check compares all eight bytes.
//
// Readers distrust every record: one whose values cannot have been written
// (see Plausible below) is skipped rather than handed to the forecast.
//
// Coordination is history.lock beside the files (flock): readers hold it
// shared while they read, the appender exclusive from before it reads the
// file until after a thinning rename, so a reader never sees half of a
// rewrite and appends never interleave. Thinning drops records older than
// a year to one per clock hour, through a temporary ".history-*" file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::forecast {

inline constexpr char kHistoryMagic[4] = {'B', 'V', 'S', '1'};
inline constexpr std::uint32_t kHistoryVersion = 1;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 40;
inline constexpr char kSamplesFile[] = "samples.bin";
inline constexpr char kLedgerFile[] = "ledger.bin";
inline constexpr char kLockFile[] = "history.lock";
// Records older than this before the newest append keep one per hour.
inline constexpr std::int64_t kThinAfterSeconds = 31'536'000;
// A file larger than this is refused rather than read into memory: a year
// of five-minute samples is about 4 MB, each later year about 350 KB.
inline constexpr std::uint64_t kMaxHistoryBytes = 256ull << 20;

// A ledger field of all ones: the fact could not be read at that time.
inline constexpr std::uint64_t kUnknown = ~std::uint64_t{0};

using Record = std::array<std::uint64_t, 5>;

// One free-space sample of the Data volume.
struct Sample {
  std::int64_t T = 0;           // Unix seconds
  std::uint64_t Total = 0;      // capacity in bytes
  std::uint64_t Free = 0;       // free bytes (purgeable included)
  std::uint64_t Avail = 0;      // bytes available to the user
  std::uint64_t FilesUsed = 0;  // files in use on the volume
  bool operator==(const Sample&) const = default;
};

// One sample of the volume's space accounting; kUnknown marks a field that
// could not be read.
struct LedgerSample {
  std::int64_t T = 0;
  std::uint64_t CapacityInUse = 0;
  std::uint64_t ContainerFree = 0;
  std::uint64_t Snapshots = 0;
  std::uint64_t SwapUsed = 0;
  bool operator==(const LedgerSample&) const = default;
};

Record ToRecord(const Sample& s);
Record ToRecord(const LedgerSample& s);
Sample SampleOf(const Record& r);
LedgerSample LedgerOf(const Record& r);

// The error of a bad header: "forecast: invalid history header or
// unsupported version". Recognise it with Error::Is.
const Error& ErrBadHeader();

// Accepts at least 8 bytes that start with the magic and version 1.
Status checkHeader(std::string_view bytes);

// The open lock file; closing (destroying) it releases the lock.
class HistoryLock {
 public:
  explicit HistoryLock(int fd = -1) : fd_(fd) {}
  HistoryLock(HistoryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  HistoryLock& operator=(HistoryLock&& other) noexcept;
  HistoryLock(const HistoryLock&) = delete;
  HistoryLock& operator=(const HistoryLock&) = delete;
  ~HistoryLock() { Close(); }
  void Close();
  bool held() const { return fd_ >= 0; }

 private:
  int fd_;
};

// Takes dir/history.lock. Exclusive: creates the folder (0700) and the
// file (0600) as needed. Shared: nothing when the lock file does not exist
// (the caller reads unlocked). Waits without a time-out.
Result<std::optional<HistoryLock>> historyLock(const std::string& dir,
                                               bool exclusive);

// Whether a decoded record could have been written by an append. Its time
// must lie in [0, year 10000) (every history time prints as RFC 3339);
// every other word must be below 2^56 bytes, or kUnknown where the ledger
// allows it; a sample's Free and Avail cannot exceed its Total.
bool PlausibleSample(const Record& r);
bool PlausibleLedger(const Record& r);

// The raw records of dir/name whose time is at or after since, in file
// order, under the shared lock. A missing file has none. Torn trailing
// bytes are ignored; a record whose time lies more than a day away from
// both of its neighbours in the same direction (a flipped byte, a clock
// that was wrong for one tick) is skipped; keep decides the rest.
Result<std::vector<Record>> readRecords(const std::string& dir,
                                        std::string_view name,
                                        std::int64_t since,
                                        bool (*keep)(const Record&) = nullptr);

Result<std::vector<Sample>> ReadSamples(const std::string& dir,
                                        std::int64_t since);
Result<std::vector<LedgerSample>> ReadLedger(const std::string& dir,
                                             std::int64_t since);

// Appends one record to dir/name under the exclusive lock with a single
// write, then syncs it; the record is durable even when the thinning
// after it fails. Thinning rewrites the file only once the records it
// would drop make up a thirty-second of the file, so that a history past
// its first year is not rewritten at every tick.
Status appendRecord(const std::string& dir, std::string_view name,
                    const Record& record);

// Which records a thinning against the newest time keeps (true) and how
// many it drops.
std::vector<bool> thinKeep(const std::vector<Record>& records,
                           std::int64_t newest, std::size_t* dropped);

}  // namespace brevane::forecast
