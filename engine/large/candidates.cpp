/*
 * Spools rows to disk as they come, then answers per-node lookups from them. add checks the cap
 * and passes rows through two buffered writers, one for fixed-size records and one for names.
 * prepare flushes both, sorts the records, and scans them once to write an index entry and set a
 * bit for each node that has rows. get goes from the bit to the index entry, then to the node's
 * run of records, and reads a name only for a record that may still be chosen. A failed add or
 * prepare leaves its error in err_, which blocks later calls.
 */
#include "large/candidates.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

#include "bvx/format.h"
#include "files/temp_file.h"
#include "large/file_heap.h"
#include "large/row_record.h"
#include "large/select.h"
#include "spool/record_sort.h"
#include "spool/sort.h"

namespace brevane::large {
namespace {

constexpr std::size_t kIndexEntrySize = 12;
// Entries closer than this to the last one are joined to it with zeros,
// so a dense index is written in large pieces and a sparse one skips its
// gaps (the file was sized with zeros already).
constexpr std::uint64_t kIndexGapFill = 4096;

// Loops because pwrite may write fewer bytes than asked; each pass continues after the part
// already written. An interrupted call is retried with nothing advanced.
Status WriteAt(int fd, const std::uint8_t* p, std::size_t n,
               std::uint64_t offset) {
  while (n > 0) {
    ssize_t w = ::pwrite(fd, p, n, static_cast<off_t>(offset));
    if (w < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "write");
    }
    p += w;
    n -= static_cast<std::size_t>(w);
    offset += static_cast<std::uint64_t>(w);
  }
  return {};
}

// Writes index entries in ascending node order through one buffer that
// covers a run of neighbouring entries.
class IndexSink {
 public:
  explicit IndexSink(int fd) : fd_(fd) { buf_.reserve(kWriteBuffer); }

  // Needs strictly ascending nodes, since pos - end is unsigned. With 12-byte entries, node 0 ends
  // at 12: node 342 at 4104 leaves a gap of 4092 and is joined with zeros, while node 343 at 4116
  // leaves 4104 and starts a new piece. The size is tested before the entry is added, so the
  // buffer can pass kWriteBuffer by one gap and one entry.
  Status put(std::uint32_t node, std::uint64_t first, std::uint32_t count) {
    std::uint64_t pos = std::uint64_t{node} * kIndexEntrySize;
    std::uint64_t end = start_ + buf_.size();
    if (buf_.empty() || pos - end > kIndexGapFill ||
        buf_.size() >= kWriteBuffer) {
      if (auto s = flush(); !s) return s;
      start_ = pos;
    } else {
      buf_.resize(buf_.size() + (pos - end));
    }
    std::uint8_t entry[kIndexEntrySize];
    bvx::StoreU64(entry, first);
    bvx::StoreU32(entry + 8, count);
    buf_.insert(buf_.end(), entry, entry + kIndexEntrySize);
    return {};
  }

  // The caller must flush after its last put, as there is no destructor to write the remainder.
  Status flush() {
    if (buf_.empty()) return {};
    auto s = WriteAt(fd_, buf_.data(), buf_.size(), start_);
    buf_.clear();
    return s;
  }

 private:
  int fd_;
  std::uint64_t start_ = 0;
  std::vector<std::uint8_t> buf_;
};

std::string Num(std::uint64_t v) { return std::to_string(v); }

}  // namespace

Result<std::unique_ptr<candidates>> newCandidates(const std::string& spill_dir,
                                                  std::int64_t cap) {
  // Files made before a failure close as they go out of scope.
  auto rows = spool::Temp(spill_dir);
  if (!rows) return Fail(rows.error().Wrap("candidates"));
  auto names = spool::Temp(spill_dir);
  if (!names) return Fail(names.error().Wrap("candidates"));
  auto index = spool::Temp(spill_dir);
  if (!index) return Fail(index.error().Wrap("candidates"));
  // Uses new because the constructor is private: this function is a friend, std::make_unique is
  // not.
  return std::unique_ptr<candidates>(new candidates(
      spill_dir, cap, std::move(*rows), std::move(*names), std::move(*index)));
}

// The writers take their descriptors from rows_ and names_, so those members must stay declared
// before rw_ and nw_; members are initialized in declaration order.
candidates::candidates(std::string spill_dir, std::int64_t cap,
                       spool::File rows, spool::File names, spool::File index)
    : spill_dir_(std::move(spill_dir)),
      rows_(std::move(rows)),
      names_(std::move(names)),
      index_(std::move(index)),
      rw_(rows_.fd(), kWriteBuffer),
      nw_(names_.fd(), kWriteBuffer),
      cap_(cap) {}

Status candidates::usable() const {
  if (closed_) return Fail("candidates: closed");
  if (err_) return std::unexpected(*err_);
  return {};
}

// Callers check usable() first, so a kept error is not replaced by a later one.
Status candidates::keep(Error err) {
  err_ = std::move(err);
  return std::unexpected(*err_);
}

Result<bool> candidates::add(std::uint32_t node, std::span<const Row> rows) {
  if (auto s = usable(); !s) return std::unexpected(s.error());
  if (ready_) return Fail("candidates: finalized");
  // The whole call is checked and charged before anything is written, so a refusal leaves no
  // partial rows behind.
  std::uint64_t charge = 0;
  for (const Row& r : rows) {
    if (r.Name.size() > UINT32_MAX) {
      return Fail("candidates: name of " + Num(r.Name.size()) +
                  " bytes is too long");
    }
    charge += kRowCharge + r.Name.size();
  }
  // bytes_ never passes a cap of 0 or more; a negative cap refuses all.
  if (cap_ < bytes_ || charge > static_cast<std::uint64_t>(cap_ - bytes_)) {
    return false;
  }
  bytes_ += static_cast<std::int64_t>(charge);
  if (auto s = writeRows(node, rows); !s) {
    return std::unexpected(keep(s.error().Wrap("candidates")).error());
  }
  return true;
}

Status candidates::writeRows(std::uint32_t node, std::span<const Row> rows) {
  for (const Row& r : rows) {
    RowRecord rec;
    rec.Node = node;
    rec.NameLen = static_cast<std::uint32_t>(r.Name.size());
    // name_end_ counts bytes handed to the writer, including those still in its buffer, so the
    // offset is right before any flush.
    rec.NameOffset = name_end_;
    rec.Alloc = r.Alloc;
    rec.Logical = r.Logical;
    rec.Naive = r.Naive;
    rec.Exclusive = r.Exclusive;
    rec.Flags = r.Flags;
    if (auto s = nw_.write(r.Name.data(), r.Name.size()); !s) return s;
    name_end_ += r.Name.size();
    std::uint8_t record[kRowRecordSize];
    EncodeRowRecord(rec, record);
    if (auto s = rw_.write(record, sizeof record); !s) return s;
    ++row_count_;
  }
  return {};
}

Status candidates::prepare(std::uint32_t node_count) {
  if (auto s = usable(); !s) return s;
  if (ready_) return {};
  // The sort and the readers work on the descriptors and cannot see buffered bytes, so both
  // writers are emptied first.
  if (auto s = rw_.flush(); !s) return keep(s.error().Wrap("candidates"));
  if (auto s = nw_.flush(); !s) return keep(s.error().Wrap("candidates"));
  // Rounds up to whole 64-bit words: 65 nodes take 2. Widening first keeps the + 63 from wrapping
  // for a count near the 32-bit limit.
  has_rows_.assign((std::size_t{node_count} + 63) / 64, 0);
  // Most trees hold no file large enough to list: no lookup then finds a
  // node's bit set, so there is nothing to sort or index.
  if (row_count_ > 0) {
    if (auto s = sortRows(); !s) return keep(s.error().Wrap("candidates"));
    if (auto s = writeIndex(node_count); !s) {
      return keep(s.error().Wrap("candidates"));
    }
  }
  node_count_ = node_count;
  // Readers are made only now because sortRows replaces rows_; one made earlier would hold the
  // descriptor of the closed file.
  index_reader_.emplace(index_.fd(), kIndexWindow);
  rows_reader_.emplace(rows_.fd(), kRowsWindow);
  names_reader_.emplace(names_.fd(), kNamesWindow);
  ready_ = true;
  return {};
}

// rw_ keeps the old descriptor after the swap. Nothing is written through it any more, since add
// refuses rows once prepare has succeeded or failed.
Status candidates::sortRows() {
  // The whole record is the key: records sort by node first, and rows of
  // one node keep a repeatable order.
  auto sorted =
      spool::SortContext({}, rows_.fd(), spill_dir_, kRowRecordSize,
                         kSortBudget, spool::CompareBytes(kRowRecordSize));
  if (!sorted) return std::unexpected(sorted.error());
  (void)rows_.Close();  // a scratch file: nothing is lost if close fails
  rows_ = std::move(*sorted);
  return {};
}

Status candidates::writeIndex(std::uint32_t node_count) {
  if (::ftruncate(index_.fd(), static_cast<off_t>(std::uint64_t{node_count} *
                                                  kIndexEntrySize)) != 0) {
    return FailErrno(errno, "size index");
  }
  IndexSink sink(index_.fd());
  // Rounded down to whole records so that none straddles two reads: 65536 / 56 gives 1170 records,
  // or 65520 bytes.
  constexpr std::size_t kChunk =
      kPrepareReadBuffer / kRowRecordSize * kRowRecordSize;
  std::vector<std::uint8_t> buf(kChunk);
  std::uint64_t total = row_count_ * kRowRecordSize;
  std::uint64_t run_start = 0;
  std::uint64_t run_count = 0;
  std::uint32_t run_node = 0;
  // Closes the current run: sets the node's bit and writes its entry. The zero count covers the
  // call made before the first record. Node 70, for example, sets bit 6 of word 1.
  auto endRun = [&]() -> Status {
    if (run_count == 0) return {};
    if (run_count > UINT32_MAX) {
      return Fail("node " + Num(run_node) + " has too many rows");
    }
    has_rows_[run_node / 64] |= std::uint64_t{1} << (run_node % 64);
    return sink.put(run_node, run_start, static_cast<std::uint32_t>(run_count));
  };
  for (std::uint64_t off = 0; off < total;) {
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total - off));
    if (auto s = files::ReadAt(rows_.fd(), buf.data(), n, off); !s) return s;
    // off advances with i, also on continue, so it is the file offset of the record being looked
    // at.
    for (std::size_t i = 0; i < n; i += kRowRecordSize, off += kRowRecordSize) {
      std::uint32_t node = RecordNode(buf.data() + i);
      if (node >= node_count) {
        return Fail("row of node " + Num(node) + " beyond the tree's " +
                    Num(node_count) + " nodes");
      }
      if (run_count > 0 && node == run_node) {
        ++run_count;
        continue;
      }
      // A change of node ends a run. For records of nodes 3, 3, 5, the third one writes offset 0
      // and count 2 for node 3, then starts node 5 at offset 112.
      if (auto s = endRun(); !s) return s;
      run_node = node;
      run_start = off;
      run_count = 1;
    }
  }
  // No further record follows to close the last run, so it is closed here.
  if (auto s = endRun(); !s) return s;
  return sink.flush();
}

Result<std::vector<Row>> candidates::get(std::uint32_t node,
                                         std::uint64_t subtree_alloc,
                                         std::uint64_t direct_file_bytes,
                                         const Settings& settings) {
  if (auto s = usable(); !s) return std::unexpected(s.error());
  if (!ready_) return Fail("candidates: not prepared");
  if (node >= node_count_) {
    return Fail("candidates: node " + Num(node) + " beyond the tree's " +
                Num(node_count_) + " nodes");
  }
  if ((has_rows_[node / 64] >> (node % 64) & 1) == 0) {
    return std::vector<Row>{};
  }
  std::uint8_t entry[kIndexEntrySize];
  if (auto s = index_reader_->read(entry, sizeof entry,
                                   std::uint64_t{node} * kIndexEntrySize);
      !s) {
    return std::unexpected(s.error().Wrap("candidates: index"));
  }
  std::uint64_t first = bvx::LoadU64(entry);
  std::uint64_t count = bvx::LoadU32(entry + 8);
  if (count == 0) return std::vector<Row>{};

  std::uint64_t floor = threshold(subtree_alloc, settings);
  fileHeap heap;
  constexpr std::size_t kChunk =
      kGetReadBuffer / kRowRecordSize * kRowRecordSize;
  std::uint8_t buf[kChunk];
  std::string name;
  std::uint64_t end = first + count * kRowRecordSize;
  for (std::uint64_t off = first; off < end;) {
    std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, end - off));
    if (auto s = rows_reader_->read(buf, n, off); !s) {
      return std::unexpected(s.error().Wrap("candidates: rows"));
    }
    off += n;
    for (std::size_t i = 0; i < n; i += kRowRecordSize) {
      RowRecord rec = DecodeRowRecord(buf + i);
      // Guards against an index entry that does not match the sorted rows, rather than returning
      // another folder's files.
      if (rec.Node != node) {
        return Fail("candidates: index of node " + Num(node) +
                    " points at rows of node " + Num(rec.Node));
      }
      // Both tests need only the fixed record, so a row turned down here costs no read of the
      // names file.
      if (rec.Alloc < floor || !heap.mayTake(rec.Alloc)) continue;
      if (auto s = readName(rec.NameOffset, rec.NameLen, name); !s) {
        return std::unexpected(s.error());
      }
      heap.offer(name, rec.Alloc, rec.Logical, rec.Naive, rec.Exclusive,
                 rec.Flags);
    }
  }
  return heap.selected(direct_file_bytes,
                       settings.withDefaults().FileCoveragePct);
}

Status candidates::readName(std::uint64_t offset, std::uint32_t length,
                            std::string& name) {
  // Testing offset first keeps the subtraction from wrapping, and offset + length is never formed.
  // With 10 bytes of names, offset 8 and length 3 fail because only 2 remain.
  if (offset > name_end_ || length > name_end_ - offset) {
    return Fail("candidates: name at " + Num(offset) + " beyond the " +
                Num(name_end_) + " bytes of names");
  }
  name.resize(length);
  if (length == 0) return {};
  if (auto s = names_reader_->read(name.data(), length, offset); !s) {
    return std::unexpected(s.error().Wrap("candidates: names"));
  }
  return {};
}

// Does not ask usable(), so a store that has failed can still be closed. All three files are
// closed even if one reports an error, and the first error is returned.
Status candidates::close() {
  closed_ = true;
  Status first;
  for (spool::File* f : {&rows_, &names_, &index_}) {
    auto s = f->Close();
    if (!s && first) first = std::unexpected(s.error().Wrap("candidates"));
  }
  return first;
}

}  // namespace brevane::large
