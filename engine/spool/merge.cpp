/*
 * Merges sorted runs by keeping one current record per run in a min-heap and repeatedly writing
 * out the smallest. MergeRuns loads the first record of each run, then MergeInto writes the top
 * record, refills it from the same run and repairs the heap until the runs are drained. Input and
 * output are both buffered, so memory grows with the number of runs and not with their length. The
 * readers and the writer borrow descriptors, which the File objects must keep open throughout.
 */
#include "spool/merge.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "files/temp_file.h"

namespace brevane::spool {
namespace {

// Reads whole records of one run from offset 0 through a small buffer,
// with positioned reads so the run's file position does not matter.
class RunReader {
 public:
  RunReader(int fd, std::size_t record_size) : fd_(fd), record_(record_size) {}

  // Reads the next record into dst; false at a clean end of the run.
  Result<bool> Next(std::uint8_t* dst) {
    std::size_t have = 0;
    // A record may straddle two fills: with 24-byte records and 10 bytes left in the buffer, this
    // copies 10, refills, then copies 14.
    while (have < record_) {
      if (pos_ == len_) {
        auto filled = Fill();
        if (!filled) return std::unexpected(filled.error());
        if (!*filled) {
          // Running out is clean only before the first byte of a record; later it means a partial
          // one.
          if (have == 0) return false;
          return Fail("spool: run ends inside a record");
        }
      }
      std::size_t n = std::min(record_ - have, len_ - pos_);
      std::memcpy(dst + have, buf_ + pos_, n);
      pos_ += n;
      have += n;
    }
    return true;
  }

 private:
  Result<bool> Fill() {
    for (;;) {
      ssize_t r = ::pread(fd_, buf_, sizeof buf_, offset_);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return FailErrno(errno, "spool: read run");
      offset_ += r;
      pos_ = 0;
      // At end of file this leaves pos_ == len_ == 0, so a further Next tries to fill again and
      // reports the end again.
      len_ = static_cast<std::size_t>(r);
      return r > 0;
    }
  }

  int fd_;
  std::size_t record_;
  off_t offset_ = 0;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  // Held inside the reader, so every run being merged costs one such buffer.
  std::uint8_t buf_[kRunReadBuffer];
};

// One input of the merge: its reader and its current record.
struct MergeRow {
  RunReader reader;
  std::unique_ptr<std::uint8_t[]> record;
};

// A binary min-heap of runs ordered by their current records.
template <class Order>
class MergeHeap {
 public:
  explicit MergeHeap(const Order& compare) : compare_(compare) {}

  bool empty() const { return items_.empty(); }
  MergeRow* top() const { return items_.front(); }

  void Push(MergeRow* row) {
    items_.push_back(row);
    for (std::size_t i = items_.size() - 1; i > 0;) {
      // The children of i sit at 2i + 1 and 2i + 2, so slots 3 and 4 both lead back to 1.
      std::size_t parent = (i - 1) / 2;
      if (!Less(i, parent)) break;
      std::swap(items_[i], items_[parent]);
      i = parent;
    }
  }

  void Pop() {
    // For a single item this assigns it to itself; FixTop then finds an empty heap and returns.
    items_.front() = items_.back();
    items_.pop_back();
    FixTop();
  }

  // Restores the order after the top's record changed.
  void FixTop() {
    std::size_t n = items_.size();
    for (std::size_t i = 0;;) {
      std::size_t child = 2 * i + 1;
      if (child >= n) return;
      if (child + 1 < n && Less(child + 1, child)) ++child;
      if (!Less(child, i)) return;
      std::swap(items_[i], items_[child]);
      i = child;
    }
  }

 private:
  bool Less(std::size_t i, std::size_t j) const {
    return compare_(items_[i]->record.get(), items_[j]->record.get()) < 0;
  }

  const Order& compare_;
  // Borrowed pointers: the rows must outlive the heap.
  std::vector<MergeRow*> items_;
};

// Buffered appends to the merge's output.
class OutputWriter {
 public:
  explicit OutputWriter(int fd)
      : fd_(fd), buf_(std::make_unique<std::uint8_t[]>(kMergeWriteBuffer)) {}

  Status Write(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      // A buffer that has just become full is written only when more bytes arrive, so the last
      // bytes always wait for an explicit Flush.
      if (len_ == kMergeWriteBuffer) {
        if (auto s = Flush(); !s) return s;
      }
      std::size_t take = std::min(n, kMergeWriteBuffer - len_);
      std::memcpy(buf_.get() + len_, p, take);
      len_ += take;
      p += take;
      n -= take;
    }
    return {};
  }

  Status Flush() {
    if (len_ == 0) return {};
    auto s = files::WriteFd(fd_, buf_.get(), len_);
    len_ = 0;
    if (!s) return Fail(s.error().Wrap("spool: write run"));
    return {};
  }

 private:
  int fd_;
  std::unique_ptr<std::uint8_t[]> buf_;
  std::size_t len_ = 0;
};

constexpr std::uint64_t kCancelEvery = 4096;

// Writes the records of the rows to the writer in order.
template <class Order>
Status MergeInto(const Cancel& cancel, const Order& order,
                 std::vector<std::unique_ptr<MergeRow>>& rows,
                 std::size_t record_size, OutputWriter& writer) {
  MergeHeap<Order> heap(order);
  for (auto& row : rows) heap.Push(row.get());
  for (std::uint64_t written = 0; !heap.empty(); ++written) {
    // Polled before the first record and then after every 4096 written.
    if (written % kCancelEvery == 0 && cancel) {
      if (auto s = cancel(); !s) return s;
    }
    MergeRow* top = heap.top();
    // The write must come first, since Next overwrites the same record buffer.
    if (auto s = writer.Write(top->record.get(), record_size); !s) return s;
    auto got = top->reader.Next(top->record.get());
    if (!got) return std::unexpected(got.error());
    if (*got) {
      // The run is sorted, so its new record is not smaller than the old one and can only stay or
      // sink.
      heap.FixTop();
    } else {
      heap.Pop();
    }
  }
  return writer.Flush();
}

}  // namespace

Result<File> MergeRuns(const Cancel& cancel, std::span<File> runs,
                       const std::string& scratch_dir, std::size_t record_size,
                       const Compare& compare) {
  auto out = Temp(scratch_dir);
  if (!out) return out;
  OutputWriter writer(out->fd());

  std::vector<std::unique_ptr<MergeRow>> rows;
  rows.reserve(runs.size());
  for (File& run : runs) {
    auto row = std::make_unique<MergeRow>(
        MergeRow{RunReader(run.fd(), record_size),
                 std::make_unique<std::uint8_t[]>(record_size)});
    auto got = row->reader.Next(row->record.get());
    if (!got) return std::unexpected(got.error());
    // Skipped rows never enter the heap, which would otherwise compare a record that was never
    // read.
    if (!*got) continue;  // an empty run adds nothing
    rows.push_back(std::move(row));
  }
  Status merged = WithOrder(compare, record_size, [&](const auto& order) {
    return MergeInto(cancel, order, rows, record_size, writer);
  });
  if (!merged) return std::unexpected(merged.error());
  // Reached only on success; after an error the runs are still open and belong to the caller,
  // while the unfinished output closes with out.
  for (File& run : runs) (void)run.Close();
  return out;
}

}  // namespace brevane::spool
