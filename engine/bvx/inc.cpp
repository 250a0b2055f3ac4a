/*
 * Writes, reads and scans the checksummed sidecar that lies beside an index. WriteInc tests the
 * limits, then appends the whole layout to one buffer that BufferedCRCWriter checksums and passes
 * to a temporary file, which is published last. ReadInc loads the file whole and leaves its bytes
 * in the Inc, where OwnerName finds names by offset and Lookup searches row numbers it sorts on
 * demand. IncFlagged goes over the same layout chunk by chunk and releases its list only once the
 * checksum matches.
 */
#include "bvx/inc.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "cli/quote.h"
#include "crc32c/crc32c.h"
#include "files/own_file.h"
#include "files/temp_file.h"

namespace brevane::bvx {
namespace {

constexpr std::size_t kIOBuffer = 1 << 20;
// A header and the CRC with nothing between: 96 + 4 = 100 bytes. Both readers test this first, so
// the header fields exist and size - 4 cannot wrap.
constexpr std::size_t kIncMinSize = kIncHeaderSize + 4;

std::string VersionMessage(std::uint16_t version) {
  return "bvi: version " + std::to_string(version) +
         " (from a development build)";
}

// The checks of the header that both readers share, in their order.
Status CheckHeader(const std::uint8_t* h) {
  // The caller guarantees at least 6 readable bytes. The magic goes first, so a foreign file is
  // not reported as a sidecar of some odd version.
  if (std::memcmp(h, "BVI1", 4) != 0) return Fail("bvi: not a sidecar");
  if (std::uint16_t v = LoadU16(h + 4); v != kIncVersion) {
    return Fail(VersionMessage(v));
  }
  return {};
}

// Kind first, then KeyA as unsigned, then KeyB as signed. Lookup both sorts and searches with this
// order; using two different ones would make the binary search miss rows.
bool KeyLess(const IncRow& x, const IncRow& y) {
  if (x.Kind != y.Kind) return x.Kind < y.Kind;
  if (x.KeyA != y.KeyA) return x.KeyA < y.KeyA;
  return x.KeyB < y.KeyB;
}

// Writes through a 1 MiB buffer into a file and a running CRC.
class BufferedCRCWriter {
 public:
  explicit BufferedCRCWriter(files::TempFile& file) : file_(file) {
    buf_.reserve(kIOBuffer);
  }
  std::string& buf() { return buf_; }
  Status MaybeFlush() { return buf_.size() >= kIOBuffer ? Flush() : Status{}; }
  // The buffer is emptied even when the write fails, so the output cannot be resumed after an
  // error; callers return at once and never reach Publish.
  Status Flush() {
    crc_.Update(buf_.data(), buf_.size());
    auto s = file_.WriteAll(buf_);
    buf_.clear();
    return s;
  }
  std::uint32_t crc() const { return crc_.value(); }

 private:
  files::TempFile& file_;
  std::string buf_;
  crc32c::Running crc_;
};

}  // namespace

const Error& NoIncSidecar() {
  static const Error kErr = Error::Sentinel("no incremental-scan sidecar");
  return kErr;
}

std::string IncPath(std::string_view index_path) {
  std::string p(index_path);
  // "/s/a.bvx" loses four characters and becomes "/s/a.bvi"; "/s/a.bvx.old" does not end in .bvx
  // and becomes "/s/a.bvx.old.bvi".
  if (p.ends_with(".bvx")) p.resize(p.size() - 4);
  return p + ".bvi";
}

Status WriteInc(const std::string& index_path, std::uint32_t index_id,
                const Inc& inc) {
  // All limits are tested before the temporary file is created, so refused input leaves nothing on
  // disk. This one also keeps 40 - size from wrapping where the UUID is padded.
  if (inc.UUID.size() > kIncUUIDMax) {
    return Fail("bvi: uuid " + cli::Quote(inc.UUID) + " too long");
  }
  if (inc.Rows.size() > 0xFFFFFFFFu || inc.TimedOut.size() > 0xFFFFFFFFu) {
    return Fail("bvi: too many rows");
  }
  const auto rows = static_cast<std::uint32_t>(inc.Rows.size());
  // The lengths in the rows and the bytes in the names region both come from here, so they agree.
  // A Names entry whose number is not a row is never asked for and so is not written.
  auto name_of = [&](std::uint32_t i) -> std::string_view {
    auto it = inc.Names.find(i);
    return it == inc.Names.end() ? std::string_view{} : it->second;
  };
  for (std::uint32_t i = 0; i < rows; ++i) {
    if (name_of(i).size() > kIncNameMax) return Fail("bvi: name too long");
  }

  const std::string target = IncPath(index_path);
  // The temporary file sits in the target's own directory because a rename cannot cross file
  // systems.
  auto tmp = files::TempFile::Create(files::DirName(target), ".bvi-");
  if (!tmp) return std::unexpected(tmp.error());
  BufferedCRCWriter w(*tmp);
  std::string& b = w.buf();

  b.append("BVI1", 4);
  PutU16(b, kIncVersion);
  PutU16(b, 0);
  PutU32(b, index_id);
  PutU32(b, rows);
  PutU64(b, inc.EventID);
  PutU64(b, inc.RootDev);
  PutU64(b, inc.RootIno);
  b.append(inc.UUID);
  // The field is 40 bytes wide: "AB" is followed by 38 zeros. ReadInc strips them again, so a UUID
  // cannot keep zero bytes at its end.
  b.append(40 - inc.UUID.size(), '\0');
  PutU64(b, static_cast<std::uint64_t>(inc.RootCtime));
  PutU32(b, static_cast<std::uint32_t>(inc.TimedOut.size()));
  PutU32(b, 0);

  for (std::uint32_t i = 0; i < rows; ++i) {
    const IncRow& r = inc.Rows[i];
    PutU64(b, r.KeyA);
    PutU64(b, static_cast<std::uint64_t>(r.KeyB));
    PutU64(b, r.Private);
    b.push_back(static_cast<char>(r.Kind));
    b.push_back(static_cast<char>(r.Flags));
    PutU16(b, static_cast<std::uint16_t>(name_of(i).size()));
    PutU32(b, 0);
    if (auto s = w.MaybeFlush(); !s) return s;
  }
  // The names need a second pass because they follow the last row. No offset is stored; ReadInc
  // rebuilds each one by adding up the lengths before it.
  for (std::uint32_t i = 0; i < rows; ++i) {
    b.append(name_of(i));
    if (auto s = w.MaybeFlush(); !s) return s;
  }
  // Hash map order is arbitrary; sorting gives the ascending order the layout asks for and the
  // same bytes for equal contents.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs(
      inc.TimedOut.begin(), inc.TimedOut.end());
  std::ranges::sort(pairs);
  for (const auto& [node, count] : pairs) {
    PutU32(b, node);
    PutU32(b, count);
    if (auto s = w.MaybeFlush(); !s) return s;
  }
  // This flush must come before crc() is read, or the bytes still in the buffer would be missing
  // from the checksum. The trailer then goes straight to the file, since the CRC does not cover
  // itself.
  if (auto s = w.Flush(); !s) return s;
  std::string trailer;
  PutU32(trailer, w.crc());
  if (auto s = tmp->WriteAll(trailer); !s) return s;
  return tmp->Publish(target, 0600);
}

Result<Inc> ReadInc(const std::string& index_path, std::uint32_t index_id) {
  auto file = files::ReadFile(IncPath(index_path));
  if (!file) {
    if (file.error().sys_errno() == ENOENT) return Fail(NoIncSidecar());
    return std::unexpected(file.error());
  }
  const std::string& f = *file;
  const auto* p = reinterpret_cast<const std::uint8_t*>(f.data());
  const std::uint64_t size = f.size();
  if (size < kIncMinSize) return Fail("bvi: not a sidecar");
  if (auto s = CheckHeader(p); !s) return std::unexpected(s.error());
  // From here on the id and the counts come from bytes that match their checksum, so a damaged id
  // is reported as a checksum error and not as another index.
  if (crc32c::Value(p, size - 4) != LoadU32(p + size - 4)) {
    return Fail("bvi: checksum");
  }
  if (LoadU32(p + 8) != index_id) return Fail("bvi: belongs to another index");
  // The counts are widened to 64 bits so that the size products below cannot overflow.
  const std::uint64_t rows = LoadU32(p + 12);
  const std::uint64_t pairs = LoadU32(p + 88);
  // Only a lower bound, as the name lengths are not added up yet; it keeps names_len from
  // wrapping. Two rows, one pair and a 1-byte name make 173 bytes against a bound of 64 + 8 + 100
  // = 172.
  if (size < kIncRowSize * rows + 8 * pairs + kIncMinSize) {
    return Fail("bvi: size");
  }

  Inc inc;
  inc.EventID = LoadU64(p + 16);
  inc.RootDev = LoadU64(p + 24);
  inc.RootIno = LoadU64(p + 32);
  std::string_view uuid(f.data() + 40, kIncUUIDMax);
  while (!uuid.empty() && uuid.back() == '\0') uuid.remove_suffix(1);
  inc.UUID = std::string(uuid);
  inc.RootCtime = static_cast<std::int64_t>(LoadU64(p + 80));

  const std::uint64_t names_begin = kIncHeaderSize + kIncRowSize * rows;
  // The pairs are located from the end of the file and the names fill the gap. In the 173-byte
  // example names begin at 160 and pairs at 161, which leaves 1 byte.
  const std::uint64_t pairs_begin = size - 4 - 8 * pairs;
  const std::uint64_t names_len = pairs_begin - names_begin;

  inc.TimedOut.reserve(pairs);
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const std::uint8_t* q = p + pairs_begin + 8 * i;
    inc.TimedOut[LoadU32(q)] = LoadU32(q + 4);
  }

  inc.Rows.resize(rows);
  std::uint64_t off = 0;
  for (std::uint64_t i = 0; i < rows; ++i) {
    const std::uint8_t* q = p + kIncHeaderSize + kIncRowSize * i;
    IncRow& r = inc.Rows[i];
    r.KeyA = LoadU64(q);
    r.KeyB = static_cast<std::int64_t>(LoadU64(q + 8));
    r.Private = LoadU64(q + 16);
    r.Kind = q[24];
    r.Flags = q[25];
    r.nameLen = LoadU16(q + 26);
    if (off + r.nameLen > names_len) return Fail("bvi: names");
    r.nameOff = r.nameLen == 0 ? 0 : static_cast<std::uint32_t>(off);
    off += r.nameLen;
  }
  // The lengths must use up the names region exactly; a byte that no row owns is refused.
  if (off != names_len) return Fail("bvi: size");

  // The bytes move last, because p and f refer to them until here.
  inc.file_ = std::move(*file);
  inc.names_off_ = names_begin;
  inc.names_len_ = names_len;
  return inc;
}

std::int64_t Inc::Lookup(std::uint8_t kind, std::uint64_t a, std::int64_t b) {
  // A differing count is the only sign that the order is stale: adding rows causes a new sort, but
  // keys edited in place go unnoticed, so they must not change after the first call.
  if (by_key_.size() != Rows.size()) {
    by_key_.resize(Rows.size());
    for (std::uint32_t i = 0; i < by_key_.size(); ++i) by_key_[i] = i;
    std::ranges::sort(by_key_, [&](std::uint32_t x, std::uint32_t y) {
      return KeyLess(Rows[x], Rows[y]);
    });
  }
  IncRow want;
  want.Kind = kind;
  want.KeyA = a;
  want.KeyB = b;
  auto it = std::ranges::lower_bound(
      by_key_, want, KeyLess,
      [&](std::uint32_t i) -> const IncRow& { return Rows[i]; });
  // lower_bound yields the first row not less than the key, which may be a neighbour or the end,
  // hence the full comparison. Among rows with equal keys, which one is returned is unspecified.
  if (it == by_key_.end()) return -1;
  const IncRow& r = Rows[*it];
  if (r.Kind != kind || r.KeyA != a || r.KeyB != b) return -1;
  return *it;
}

Bytes Inc::OwnerName(std::uint32_t row) const {
  if (row >= Rows.size()) return {};
  // An accepted file has at least 100 bytes, so non-empty bytes mark an Inc that was read, and
  // Names is then ignored. The result is a view into this Inc and must not outlive it.
  if (!file_.empty()) {
    const IncRow& r = Rows[row];
    if (r.nameLen == 0 || std::uint64_t{r.nameOff} + r.nameLen > names_len_) {
      return {};
    }
    return AsBytes(
        std::string_view(file_).substr(names_off_ + r.nameOff, r.nameLen));
  }
  auto it = Names.find(row);
  return it == Names.end() ? Bytes{} : AsBytes(it->second);
}

Result<std::vector<std::uint32_t>> IncFlagged(const std::string& index_path,
                                              std::uint32_t index_id,
                                              std::uint8_t mask) {
  const std::string path = IncPath(index_path);
  struct stat st {};
  auto opened = files::OpenOwnFile(path, &st);
  if (!opened) {
    if (opened.error().sys_errno() == ENOENT) return Fail(NoIncSidecar());
    return std::unexpected(opened.error());
  }
  const int fd = *opened;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size < kIncMinSize) return Fail("bvi: not a sidecar");

  // The buffer holds 1 MiB, or the whole file when it is smaller.
  const auto buf_size =
      static_cast<std::size_t>(std::min<std::uint64_t>(kIOBuffer, size));
  auto buf = std::make_unique_for_overwrite<std::uint8_t[]>(buf_size);
  std::array<std::uint8_t, kIncHeaderSize> header{};
  std::array<std::uint8_t, kIncRowSize> row{};
  crc32c::Running crc;
  std::vector<std::uint32_t> out;
  // While this is 0 the row loop has an empty range, so no row is looked at before the header has
  // been checked.
  std::uint64_t rows_end = 0;  // known once the header is in
  std::uint64_t pos = 0;
  const std::uint64_t body = size - 4;

  auto read_exact = [&](std::uint8_t* dst, std::size_t n,
                        std::uint64_t at) -> Status {
    if (auto s = files::ReadAt(fd, dst, n, at); !s) {
      return Fail(s.error().Wrap("bvi: read " + path));
    }
    return {};
  };

  while (pos < body) {
    const auto n =
        static_cast<std::size_t>(std::min<std::uint64_t>(buf_size, body - pos));
    if (auto s = read_exact(buf.get(), n, pos); !s)
      return std::unexpected(s.error());
    crc.Update(buf.get(), n);
    const std::uint8_t* chunk = buf.get();
    const std::uint64_t chunk_end = pos + n;
    // Header bytes of this chunk.
    if (pos < kIncHeaderSize) {
      const std::uint64_t take =
          std::min<std::uint64_t>(kIncHeaderSize, chunk_end) - pos;
      std::memcpy(header.data() + pos, chunk, take);
      if (pos + take == kIncHeaderSize) {
        if (auto s = CheckHeader(header.data()); !s) {
          return std::unexpected(s.error());
        }
        if (LoadU32(header.data() + 8) != index_id) {
          return Fail("bvi: belongs to another index");
        }
        const std::uint64_t rows = LoadU32(header.data() + 12);
        // The pair count is not read here; the names and pairs are covered by the CRC alone.
        if (size < kIncRowSize * rows + kIncMinSize) return Fail("bvi: size");
        rows_end = kIncHeaderSize + kIncRowSize * rows;
        out.clear();
      }
    }
    // Row bytes of this chunk, assembled whole even across chunks.
    const std::uint64_t lo = std::max<std::uint64_t>(pos, kIncHeaderSize);
    const std::uint64_t hi = std::min(chunk_end, rows_end);
    for (std::uint64_t at = lo; at < hi;) {
      // Bytes of the current row already copied. With a 96-byte header and 32-byte rows, a 1 MiB
      // chunk ends where row 32765 begins, 96 + 32 * 32765 = 1048576, so this is 0 at present
      // sizes; other sizes would rely on the assembly.
      const std::uint64_t in_row = (at - kIncHeaderSize) % kIncRowSize;
      const std::uint64_t take = std::min(hi - at, kIncRowSize - in_row);
      std::memcpy(row.data() + in_row, chunk + (at - pos), take);
      at += take;
      if (in_row + take == kIncRowSize && (row[25] & mask) != 0) {
        // at is already past the finished row, hence the - 1: row 0 ends at 128, and (128 - 96) /
        // 32 - 1 = 0.
        out.push_back(static_cast<std::uint32_t>(
            (at - kIncHeaderSize) / kIncRowSize - 1));
      }
    }
    pos = chunk_end;
  }
  std::uint8_t trailer[4];
  if (auto s = read_exact(trailer, 4, body); !s)
    return std::unexpected(s.error());
  // The row numbers were gathered from unchecked bytes, so they are dropped unless the CRC of the
  // whole body matches.
  if (LoadU32(trailer) != crc.value()) return Fail("bvi: checksum");
  return out;
}

}  // namespace brevane::bvx
