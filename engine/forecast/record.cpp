/*
 * Converts typed samples to and from the five-word records of the history files, and judges the
 * bytes read back. The reader passes the header to checkHeader first, then each record to a
 * Plausible check before converting it. The conversions themselves check nothing.
 */
#include <cstring>

#include "forecast/samples.h"

namespace brevane::forecast {
namespace {

// Below 2^56 bytes (64 PiB): a flipped high byte of a real size lands
// above it.
constexpr std::uint64_t kMaxValue = std::uint64_t{1} << 56;
// 10000-01-01T00:00:00Z.
constexpr std::int64_t kTimeLimit = 253'402'300'800;

// A time of -5 is stored as a huge unsigned word; the cast back makes it negative, so it fails
// here.
bool PlausibleTime(std::uint64_t word) {
  const auto t = static_cast<std::int64_t>(word);
  return t >= 0 && t < kTimeLimit;
}

}  // namespace

const Error& ErrBadHeader() {
  static const Error kBad = Error::Sentinel(
      "forecast: invalid history header or unsupported version");
  return kBad;
}

Status checkHeader(std::string_view bytes) {
  if (bytes.size() < kHeaderSize ||
      std::memcmp(bytes.data(), kHistoryMagic, 4) != 0) {
    return Fail(ErrBadHeader());
  }
  std::uint32_t version = 0;
  for (int i = 0; i < 4; ++i) {
    // Widening through uint8_t avoids sign extension. Bytes 3, 0, 0, 1 give 0x01000003, which is
    // not version 1.
    version |= std::uint32_t{static_cast<std::uint8_t>(bytes[4 + i])}
               << (8 * i);
  }
  if (version != kHistoryVersion) return Fail(ErrBadHeader());
  return {};
}

Record ToRecord(const Sample& s) {
  return {static_cast<std::uint64_t>(s.T), s.Total, s.Free, s.Avail,
          s.FilesUsed};
}

Record ToRecord(const LedgerSample& s) {
  return {static_cast<std::uint64_t>(s.T), s.CapacityInUse, s.ContainerFree,
          s.Snapshots, s.SwapUsed};
}

Sample SampleOf(const Record& r) {
  return {static_cast<std::int64_t>(r[0]), r[1], r[2], r[3], r[4]};
}

LedgerSample LedgerOf(const Record& r) {
  return {static_cast<std::int64_t>(r[0]), r[1], r[2], r[3], r[4]};
}

bool PlausibleSample(const Record& r) {
  if (!PlausibleTime(r[0])) return false;
  for (int i = 1; i < 5; ++i) {
    if (r[i] >= kMaxValue) return false;
  }
  return r[2] <= r[1] && r[3] <= r[1];
}

bool PlausibleLedger(const Record& r) {
  if (!PlausibleTime(r[0])) return false;
  for (int i = 1; i < 5; ++i) {
    // kUnknown lies above kMaxValue, so it needs its own exemption from the range test.
    if (r[i] != kUnknown && r[i] >= kMaxValue) return false;
  }
  return true;
}

}  // namespace brevane::forecast
