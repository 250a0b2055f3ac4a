#include "bvx/writer.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <random>

#include "bvx/record.h"
#include "crc32c/crc32c.h"

namespace brevane::bvx {
namespace {

constexpr std::size_t kWriterHeaderSize = 256;
constexpr std::size_t kSections = 5;
constexpr std::size_t kBlockEntrySize = 12;
constexpr std::size_t kRowBuffer = 1 << 20;
// A quarter MiB: each write of it is still one cheap system call, and a
// buffer's fresh pages cost a fault each the first time it fills, which a
// rescan of a few megabytes of index paid for every page of a larger one.
constexpr std::size_t kOutBuffer = 256 << 10;
constexpr std::size_t kDictBuffer = 4096;
// Renumbered records handed to the output at once.
constexpr std::size_t kRecordChunk = 64 << 10;
constexpr std::size_t kNameBuffer = 64 << 10;
constexpr std::uint64_t kMaxCount = 0xFFFFFFFFu;
constexpr std::size_t kFirstHashSlots = 1024;
// Name keys beyond this are looked up by their bytes: the table by key
// stays within 64 MiB.
constexpr std::uint32_t kMaxNameKeys = 16u << 20;
constexpr std::uint32_t kNoNameKey = 0xFFFFFFFFu;

std::unexpected<Error> CorruptWrite() {
  return Fail("bvx: invalid or corrupt index");
}

std::uint64_t WriterAlignUp8(std::uint64_t v) {
  return (v + 7) & ~std::uint64_t{7};
}

// A keyed 64-bit hash for the dictionary: 8 bytes at a time through a
// 64x64->128 multiply fold. The seed is drawn per writer, so a hostile set
// of names cannot be prepared against it.
__extension__ using U128 = unsigned __int128;

std::uint64_t Fold(std::uint64_t a, std::uint64_t b) {
  U128 r = static_cast<U128>(a) * b;
  return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

std::uint64_t HashName(std::uint64_t seed, Bytes name) {
  constexpr std::uint64_t k1 = 0xa0761d6478bd642fULL;
  constexpr std::uint64_t k2 = 0xe7037ed1a0b428dbULL;
  constexpr std::uint64_t k3 = 0x8ebc6af09c88c6e3ULL;
  const std::uint8_t* p = name.data();
  std::size_t n = name.size();
  std::uint64_t h = seed ^ Fold(seed ^ k1, n ^ k2);
  while (n >= 8) {
    h = Fold(h ^ LoadU64(p), k2);
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    h = Fold(h ^ tail, k3);
  }
  return Fold(h ^ k1, name.size() ^ k3);
}

std::uint64_t DrawSeed() {
  std::random_device rd;
  std::uint64_t s = 0;
  while (s == 0) {
    s = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  }
  return s;
}

std::string_view View(Bytes b) { return AsText(b); }

Status WriteAt(int fd, std::string_view data, std::uint64_t offset) {
  while (!data.empty()) {
    ssize_t w =
        ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
    if (w < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "write");
    }
    data.remove_prefix(static_cast<std::size_t>(w));
    offset += static_cast<std::uint64_t>(w);
  }
  return {};
}

// The assembled file: a write buffer in front of the output, the current
// position, and the CRC of the section being written.
class Output {
 public:
  // path names the file in errors: a full disk must say which file.
  Output(int fd, std::string path) : fd_(fd), path_(std::move(path)) {
    buf_.reserve(kOutBuffer);
  }

  std::uint64_t pos() const { return pos_; }

  Status Write(std::string_view s) {
    crc_.Update(s.data(), s.size());
    pos_ += s.size();
    if (buf_.size() + s.size() > kOutBuffer) {
      if (auto st = Flush(); !st) return st;
      if (s.size() >= kOutBuffer)
        return files::WriteFd(fd_, s.data(), s.size(), path_);
    }
    buf_.append(s);
    return {};
  }

  Status Flush() {
    if (buf_.empty()) return {};
    auto st = files::WriteFd(fd_, buf_.data(), buf_.size(), path_);
    buf_.clear();
    return st;
  }

  // Pads to the next multiple of 8 and starts a section there.
  Status Begin() {
    static constexpr char kZeros[8] = {};
    std::uint64_t gap = WriterAlignUp8(pos_) - pos_;
    if (auto st = Write({kZeros, gap}); !st) return st;
    start_ = pos_;
    crc_ = {};
    return {};
  }

  struct Section {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
  };
  Section End() const { return {start_, pos_ - start_, crc_.value()}; }

 private:
  int fd_;
  std::string path_;
  std::string buf_;
  std::uint64_t pos_ = 0;
  std::uint64_t start_ = 0;
  crc32c::Running crc_;
};

// Reads the spooled rows back: a varint length, then the record. The rows
// come from the spool file, or straight from memory when they never left it.
class SpoolReader {
 public:
  // A small spool gets a buffer of its own size: each page of a fresh
  // buffer costs a fault, which a small index would pay for nothing.
  SpoolReader(int fd, std::uint64_t size) : fd_(fd), size_(size) {
    buf_.resize(static_cast<std::size_t>(
        std::clamp<std::uint64_t>(size, kMaxVarint, kRowBuffer)));
    data_ = buf_.data();
  }
  // Rows held in memory, read in place.
  explicit SpoolReader(std::string_view held)
      : data_(held.data()), end_(held.size()) {}

  // The next record; an empty view and no error at the end of the spool.
  Result<std::string_view> Next() {
    // Most records are shorter than 128 bytes and lie whole in the buffer:
    // one byte of length and no refill, taken here without the checks
    // below, which such a record passes.
    if (begin_ < end_) {
      const auto len = static_cast<std::uint8_t>(data_[begin_]);
      if (len != 0 && len < 0x80 && end_ - begin_ > len) {
        const std::string_view rec(data_ + begin_ + 1, len);
        begin_ += 1 + std::uint64_t{len};
        return rec;
      }
    }
    if (file_off_ == size_ && begin_ == end_) return std::string_view{};
    if (auto st = Fill(kMaxVarint); !st) return std::unexpected(st.error());
    Cursor c(Bytes(reinterpret_cast<const std::uint8_t*>(data_) + begin_,
                   end_ - begin_));
    std::uint64_t len = c.Varint();
    if (!c.ok() || len == 0) return CorruptWrite();
    begin_ += VarintLength(len);
    if (len > end_ - begin_ + (size_ - file_off_)) return CorruptWrite();
    if (auto st = Fill(len); !st) return std::unexpected(st.error());
    if (end_ - begin_ < len) return CorruptWrite();
    std::string_view rec(data_ + begin_, len);
    begin_ += len;
    return rec;
  }

 private:
  // Makes at least want bytes available, or all that is left.
  Status Fill(std::uint64_t want) {
    if (end_ - begin_ >= want || file_off_ == size_) return {};
    std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (want > buf_.size()) buf_.resize(want);  // a record over 1 MiB
    data_ = buf_.data();
    std::uint64_t n =
        std::min<std::uint64_t>(buf_.size() - end_, size_ - file_off_);
    if (auto st = files::ReadAt(fd_, buf_.data() + end_, n, file_off_); !st) {
      return st;
    }
    file_off_ += n;
    end_ += n;
    return {};
  }

  int fd_ = -1;
  std::uint64_t size_ = 0;  // of the spool file; 0 for rows in memory
  std::uint64_t file_off_ = 0;
  std::string buf_;
  const char* data_ = nullptr;  // buf_'s bytes, or the rows in memory
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace

Result<Writer> Writer::Create(const std::string& path, const Meta& meta) {
  Meta copy = meta;  // copies Root and Stats
  if (copy.LargeDivisor == 0) copy.LargeDivisor = 1000;
  if (copy.FileCoveragePct == 0) copy.FileCoveragePct = 90;
  if (copy.FileCoveragePct > 100) return Fail("bvx: coverage exceeds 100");

  const std::string dir = files::DirName(path);
  auto rows = files::TempFile::Create(dir, ".bvx-rows-");
  if (!rows) return std::unexpected(rows.error());
  // Should this fail, rows is deleted on the way out.
  auto names = files::TempFile::Create(dir, ".bvx-names-");
  if (!names) return std::unexpected(names.error());

  Writer w(std::move(*rows), std::move(*names));
  w.path_ = path;
  w.meta_ = std::move(copy);
  w.buffered_.reserve(kRowBuffer);
  w.seed_ = DrawSeed();
  return w;
}

Writer::~Writer() { Abort(); }

Status Writer::Add(const Dir& d) { return Add(d, kNoNameKey); }

Status Writer::Add(const Dir& d, std::uint32_t name_key) {
  if (closed_) return Fail("bvx: index closed");
  if (err_) return std::unexpected(*err_);
  auto st = AddChecked(d, name_key);
  if (!st) err_ = st.error();
  return st;
}

Status Writer::AddChecked(const Dir& d, std::uint32_t name_key) {
  const std::uint64_t n = counts_.size();
  if (n >= kMaxCount) return Fail("bvx: node capacity");
  if (d.Flags & kFlagHasLarge) {
    return Fail("bvx: hasLarge is derived from Large");
  }
  if (d.SubNaive < d.Sub.Alloc || d.SubNaive < d.SubExclusive) {
    return Fail("bvx: invalid size deltas");
  }
  auto other = OtherFiles(0, d);
  if (!other) return CorruptWrite();
  const FileTotals& given = d.OtherFiles;
  if (given != FileTotals{}) {
    // The record stores only the caller's naive excess; the rest must
    // follow from the direct sizes and the rows.
    if (given.Naive < other->Alloc) return CorruptWrite();
    other->Naive = given.Naive;
    if (given != *other) {
      return Fail("bvx: inconsistent other-files totals");
    }
  }
  for (const LargeFile& f : d.Large) {
    if (f.Naive < f.Alloc || f.Naive < f.Exclusive) {
      return Fail("bvx: invalid large-file sizes");
    }
  }
  if (auto st = CheckPlace(d, n); !st) return st;

  child_sum_ += d.ChildCount;
  if (child_sum_ >= kMaxCount) return Fail("bvx: child count overflow");
  counts_.push_back(d.ChildCount);
  last_alloc_ = d.Sub.Alloc;

  Result<std::uint32_t> id;
  std::uint32_t* known = nullptr;
  if (name_key < kMaxNameKeys) {
    if (by_key_.size() <= name_key) by_key_.resize(name_key + 1, 0);
    known = &by_key_[name_key];
  }
  if (known != nullptr && *known != 0) {
    id = *known - 1;
    ++dict_[*id].freq;
  } else {
    id = Intern(d.Name);
    if (!id) return std::unexpected(id.error());
    if (known != nullptr) *known = *id + 1;
  }
  // The name is kept for the next record's order check: as its id when
  // the dictionary holds its bytes in memory, else as a copy.
  last_name_ = *id;
  if (dict_[*id].cached == kNotCached) last_uncached_.assign(View(d.Name));

  if (n % kNodesPerBlock == 0) {
    prev_fid_ = 0;
    prev_ct_ = 0;
  }
  // With the caller's other-files totals either empty or equal to the
  // derived ones, d.OtherFiles yields the right stored naive excess.
  EncodeRecord(record_, *id, prev_fid_, prev_ct_, d);
  prev_fid_ = d.FileID;
  prev_ct_ = d.CrtimeSec;

  // The rows stay in memory up to the budget: a small index then never
  // writes its spool to a file only to read it back at Close. Past it they
  // go to the spool file a buffer at a time.
  if (buffered_.size() + kMaxVarint + record_.size() >
      (spilled_ ? kRowBuffer : row_budget_)) {
    spilled_ = true;
    if (auto st = FlushRows(); !st) return st;
  }
  PutVarint(buffered_, record_.size());
  buffered_.append(record_);
  return {};
}

// Checks that record n belongs where it comes: announced by a child count
// so far and not sorting before its predecessor in the same run.
Status Writer::CheckPlace(const Dir& d, std::uint64_t n) {
  if (n == 0) {
    group_end_ = std::uint64_t{d.ChildCount} + 1;
    return {};
  }
  if (n >= child_sum_ + 1) {
    return Fail("bvx: extra root / child count mismatch");
  }
  bool starts_run = false;
  while (n >= group_end_) {
    ++parent_;
    if (parent_ >= counts_.size()) return CorruptWrite();
    group_end_ += counts_[parent_];
    starts_run = true;
  }
  if (!starts_run && n != 1) {
    if (d.Sub.Alloc > last_alloc_) return Fail("bvx: unsorted child run");
    if (d.Sub.Alloc == last_alloc_ && View(d.Name) < LastName()) {
      return Fail("bvx: unsorted child run");
    }
  }
  return {};
}

Result<std::uint32_t> Writer::Intern(Bytes name) {
  const std::uint64_t h = collide_ ? 0 : HashName(seed_, name);
  if (hashes_.empty()) hashes_.assign(kFirstHashSlots, 0);
  const std::size_t mask = hashes_.size() - 1;
  std::size_t slot = h & mask;
  std::string scratch;
  for (; hashes_[slot] != 0; slot = (slot + 1) & mask) {
    NameEntry& e = dict_[hashes_[slot] - 1];
    if (e.hash != h || e.length != name.size()) continue;
    auto bytes = Name(hashes_[slot] - 1, scratch);
    if (!bytes) return std::unexpected(bytes.error());
    if (*bytes == View(name)) {
      ++e.freq;
      return hashes_[slot] - 1;
    }
  }
  if (dict_.size() > 0xFFFFFFFEu) return Fail("bvx: dictionary capacity");
  if (name.size() > 0xFFFFFFFFu) return CorruptWrite();

  NameEntry e;
  e.off = names_size_;
  e.length = static_cast<std::uint32_t>(name.size());
  e.freq = 1;
  e.cached = kNotCached;
  e.hash = h;
  if (names_buffered_.size() + name.size() > kNameBuffer) {
    if (auto st = FlushNames(); !st) return std::unexpected(st.error());
  }
  if (name.size() > kNameBuffer) {
    if (auto st = names_.WriteAll(name.data(), name.size()); !st) {
      return std::unexpected(st.error());
    }
  } else {
    names_buffered_.append(View(name));
  }
  names_size_ += static_cast<std::int64_t>(name.size());
  if (static_cast<std::int64_t>(cache_.size() + name.size()) <= dict_budget_ &&
      cache_.size() + name.size() < kNotCached) {
    e.cached = static_cast<std::uint32_t>(cache_.size());
    cache_.append(View(name));
  }
  const auto id = static_cast<std::uint32_t>(dict_.size());
  dict_.push_back(e);
  // Ids are stored plus one; the last id, 0xFFFFFFFE, still fits.
  hashes_[slot] = id + 1;
  if (dict_.size() * 2 > hashes_.size()) GrowHashes();
  return id;
}

void Writer::GrowHashes() {
  std::vector<std::uint32_t> grown(hashes_.size() * 2, 0);
  const std::size_t mask = grown.size() - 1;
  for (std::uint32_t stored : hashes_) {
    if (stored == 0) continue;
    std::size_t slot = dict_[stored - 1].hash & mask;
    while (grown[slot] != 0) slot = (slot + 1) & mask;
    grown[slot] = stored;
  }
  hashes_ = std::move(grown);
}

std::string_view Writer::LastName() const {
  const NameEntry& e = dict_[last_name_];
  if (e.cached == kNotCached) return last_uncached_;
  return std::string_view(cache_).substr(e.cached, e.length);
}

Result<std::string_view> Writer::Name(std::uint32_t id, std::string& scratch) {
  const NameEntry& e = dict_[id];
  if (e.cached != kNotCached) {
    return std::string_view(cache_).substr(e.cached, e.length);
  }
  if (auto st = FlushNames(); !st) return std::unexpected(st.error());
  scratch.resize(e.length);
  if (auto st = files::ReadAt(names_.fd(), scratch.data(), e.length,
                              static_cast<std::uint64_t>(e.off));
      !st) {
    return std::unexpected(st.error());
  }
  return std::string_view(scratch);
}

Status Writer::FlushRows() {
  if (buffered_.empty()) return {};
  auto st = spool_.WriteAll(buffered_);
  spool_size_ += static_cast<std::int64_t>(buffered_.size());
  buffered_.clear();
  return st;
}

Status Writer::FlushNames() {
  if (names_buffered_.empty()) return {};
  auto st = names_.WriteAll(names_buffered_);
  names_buffered_.clear();
  return st;
}

void Writer::SetStats(std::string_view json) {
  if (closed_) return;
  meta_.Stats.assign(json);
}

Result<std::int64_t> Writer::SpoolBytes() {
  if (closed_) return Fail("bvx: index closed");
  if (err_) return std::unexpected(*err_);
  return spool_size_ + static_cast<std::int64_t>(buffered_.size());
}

Status Writer::Close() {
  if (closed_) return Fail("bvx: index closed");
  closed_ = true;
  auto st = Assemble();
  Cleanup();
  return st;
}

void Writer::Abort() {
  if (closed_) return;
  closed_ = true;
  Cleanup();
}

void Writer::Cleanup() {
  spool_.Discard();
  names_.Discard();
  buffered_ = {};
  names_buffered_ = {};
  cache_ = {};
  dict_ = {};
  hashes_ = {};
  counts_ = {};
  by_key_ = {};
}

Status Writer::Assemble() {
  if (err_) return std::unexpected(*err_);
  if (counts_.empty() || counts_.size() != child_sum_ + 1) {
    return Fail("bvx: child count sum mismatch");
  }
  if (spilled_) {
    if (auto st = FlushRows(); !st) return st;
  }
  if (auto st = FlushNames(); !st) return st;

  auto out_file =
      files::TempFile::Create(files::DirName(path_), ".bvx-publish-");
  if (!out_file) return std::unexpected(out_file.error());
  const int fd = out_file->fd();
  Output out(fd, out_file->path());
  std::array<Output::Section, kSections> sections;

  if (auto st = out.Write(std::string(kWriterHeaderSize, '\0')); !st) return st;

  // Section 0: the root path.
  if (auto st = out.Begin(); !st) return st;
  if (auto st = out.Write(meta_.Root); !st) return st;
  sections[0] = out.End();

  // Section 1: the dictionary, most used names first; new ids by position.
  const std::uint32_t dict_count = static_cast<std::uint32_t>(dict_.size());
  std::vector<std::uint32_t> order(dict_count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [this](std::uint32_t a, std::uint32_t b) {
                     return dict_[a].freq > dict_[b].freq;
                   });
  std::vector<std::uint32_t> new_id(dict_count);
  for (std::uint32_t i = 0; i < dict_count; ++i) new_id[order[i]] = i;
  {
    if (auto st = out.Begin(); !st) return st;
    std::string buf;
    buf.reserve(kDictBuffer);
    auto drain = [&](bool force) -> Status {
      if (!force && buf.size() < kDictBuffer) return {};
      auto st = out.Write(buf);
      buf.clear();
      return st;
    };
    PutU32(buf, dict_count);
    std::uint64_t running = 0;
    PutU32(buf, 0);
    for (std::uint32_t old : order) {
      running += dict_[old].length;
      if (running > 0xFFFFFFFFu) return CorruptWrite();
      PutU32(buf, static_cast<std::uint32_t>(running));
      if (auto st = drain(false); !st) return st;
    }
    std::string scratch;
    for (std::uint32_t old : order) {
      auto name = Name(old, scratch);
      if (!name) return std::unexpected(name.error());
      buf.append(*name);
      if (auto st = drain(false); !st) return st;
    }
    if (auto st = drain(true); !st) return st;
    sections[1] = out.End();
  }

  // Section 2: a placeholder for the block index, filled after section 3.
  const std::uint64_t count = counts_.size();
  const std::uint64_t blocks = (count + kNodesPerBlock - 1) / kNodesPerBlock;
  if (auto st = out.Begin(); !st) return st;
  if (auto st = out.Write(std::string(blocks * kBlockEntrySize, '\0')); !st) {
    return st;
  }
  sections[2] = out.End();

  // Section 3: the spooled records with their names renumbered.
  std::string block_index;
  block_index.reserve(blocks * kBlockEntrySize);
  {
    if (auto st = out.Begin(); !st) return st;
    const std::uint64_t start = out.pos();
    SpoolReader spool =
        spilled_
            ? SpoolReader(spool_.fd(), static_cast<std::uint64_t>(spool_size_))
            : SpoolReader(buffered_);
    std::uint64_t sum = 0;
    // The records go out a buffer at a time: written one by one, each paid
    // for a checksum call and a copy of its own.
    std::string recs;
    recs.reserve(2 * kRecordChunk);
    for (std::uint64_t i = 0; i < count; ++i) {
      if (i % kNodesPerBlock == 0) {
        PutU64(block_index, out.pos() + recs.size() - start);
        PutU32(block_index, static_cast<std::uint32_t>(sum));
      }
      auto spooled = spool.Next();
      if (!spooled) return std::unexpected(spooled.error());
      if (spooled->empty()) return CorruptWrite();
      Cursor c(AsBytes(*spooled));
      const std::uint64_t child_count = c.Varint();
      const std::size_t head = spooled->size() - c.remaining();
      const std::uint64_t old_id = c.Varint();
      if (!c.ok() || old_id >= dict_count || child_count != counts_[i]) {
        return CorruptWrite();
      }
      const std::size_t tail = spooled->size() - c.remaining();
      // The record with its new name id, written in place: three appends
      // checked the room three times for every record.
      const std::string_view rest = spooled->substr(tail);
      const std::size_t at = recs.size();
      recs.resize_and_overwrite(
          at + head + kMaxVarint + rest.size(), [&](char* p, std::size_t) {
            char* o = p + at;
            std::memcpy(o, spooled->data(), head);
            o = WriteVarint(o + head, new_id[old_id]);
            std::memcpy(o, rest.data(), rest.size());
            return static_cast<std::size_t>(o + rest.size() - p);
          });
      sum += child_count;
      if (recs.size() >= kRecordChunk) {
        if (auto st = out.Write(recs); !st) return st;
        recs.clear();
      }
    }
    if (auto st = out.Write(recs); !st) return st;
    if (auto next = spool.Next(); !next || !next->empty())
      return CorruptWrite();
    sections[3] = out.End();
  }

  // Section 4: the statistics document.
  if (auto st = out.Begin(); !st) return st;
  if (auto st = out.Write(meta_.Stats); !st) return st;
  sections[4] = out.End();
  if (auto st = out.Flush(); !st) return st;

  sections[2].crc = crc32c::Value(block_index);
  if (auto st = WriteAt(fd, block_index, sections[2].offset); !st) {
    return st;
  }

  std::string header(kWriterHeaderSize, '\0');
  auto* h = reinterpret_cast<std::uint8_t*>(header.data());
  std::memcpy(h, "BVX1", 4);
  StoreU16(h + 4, 1);
  StoreU16(h + 6, kWriterHeaderSize);
  std::memcpy(h + 16, meta_.VolumeUUID.data(), 16);
  StoreU64(h + 32, static_cast<std::uint64_t>(meta_.Created));
  StoreU32(h + 40, static_cast<std::uint32_t>(count));
  StoreU16(h + 44, kNodesPerBlock);
  h[46] = meta_.FileCoveragePct;
  h[47] = 1;
  StoreU32(h + 48, meta_.LargeDivisor);
  StoreU64(h + 52, meta_.LargeFileFloor);
  for (std::size_t i = 0; i < kSections; ++i) {
    std::uint8_t* d = h + 64 + 24 * i;
    StoreU64(d, sections[i].offset);
    StoreU64(d + 8, sections[i].length);
    StoreU32(d + 16, sections[i].crc);
  }
  StoreU32(h + 12, crc32c::Value(header));
  if (auto st = WriteAt(fd, header, 0); !st) return st;

  if (sync_) {
    if (auto st = out_file->Sync(); !st) return st;
  }
  return out_file->Publish(path_);
}

void SpoolMeter::Add(const Dir& d) {
  const auto next = static_cast<std::uint32_t>(ids_.size());
  const std::uint32_t id =
      ids_.try_emplace(std::string(View(d.Name)), next).first->second;
  if (count_ % kNodesPerBlock == 0) {
    prev_fid_ = 0;
    prev_ct_ = 0;
  }
  ++count_;
  EncodeRecord(record_, id, prev_fid_, prev_ct_, d);
  prev_fid_ = d.FileID;
  prev_ct_ = d.CrtimeSec;
  bytes_ +=
      static_cast<std::int64_t>(VarintLength(record_.size()) + record_.size());
}

}  // namespace brevane::bvx
