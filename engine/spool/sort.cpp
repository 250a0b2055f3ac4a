#include "spool/sort.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <new>
#include <vector>

#include "files/temp_file.h"
#include "spool/merge.h"

namespace brevane::spool {
namespace {

Status CheckCancel(const Cancel& cancel) {
  if (cancel) return cancel();
  return {};
}

// Reads from offset until n bytes are in or the input ends; returns the
// count read. An end of file (the input shrank) is not an error here.
Result<std::size_t> ReadChunk(int fd, std::uint8_t* dst, std::size_t n,
                              std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    ssize_t r =
        ::pread(fd, dst + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return FailErrno(errno, "spool: read input");
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return got;
}

// The runs of a sort, by level; level j + 1 holds merges of 16 runs of
// level j. Every scratch file is owned here until merged away or handed
// out, so any way out with an error closes them all.
class RunLevels {
 public:
  RunLevels(const Cancel& cancel, const std::string& dir, std::size_t record,
            const Compare& compare, SortStats* stats)
      : cancel_(cancel),
        dir_(dir),
        record_(record),
        compare_(compare),
        stats_(stats) {}

  // Adds a level-0 run and carries full levels upward.
  Status Add(File run) {
    std::size_t level = 0;
    for (;;) {
      if (levels_.size() == level) levels_.emplace_back();
      levels_[level].push_back(std::move(run));
      if (levels_[level].size() < kFanIn) return {};
      auto merged = Merge(levels_[level]);
      if (!merged) return std::unexpected(merged.error());
      levels_[level].clear();
      run = std::move(*merged);
      ++level;
    }
  }

  // Merges everything into one run; an empty spool file when there is
  // none.
  Result<File> Finish() {
    std::deque<File> line;
    for (auto& level : levels_) {
      for (File& run : level) line.push_back(std::move(run));
    }
    levels_.clear();
    if (line.empty()) return Temp(dir_);
    while (line.size() > 1) {
      std::size_t k = std::min(line.size(), kFanIn);
      std::vector<File> group;
      for (std::size_t i = 0; i < k; ++i) {
        group.push_back(std::move(line.front()));
        line.pop_front();
      }
      auto merged = Merge(group);
      if (!merged) return merged;
      line.push_back(std::move(*merged));
    }
    return std::move(line.front());
  }

 private:
  Result<File> Merge(std::vector<File>& runs) {
    if (stats_) stats_->merges.push_back(runs.size());
    return MergeRuns(cancel_, runs, dir_, record_, compare_);
  }

  const Cancel& cancel_;
  const std::string& dir_;
  std::size_t record_;
  const Compare& compare_;
  SortStats* stats_;
  std::vector<std::vector<File>> levels_;
};

}  // namespace

Result<File> SortContext(const Cancel& cancel, int input,
                         const std::string& scratch_dir,
                         std::int64_t record_size, std::int64_t budget,
                         const Compare& compare, SortStats* stats) {
  if (record_size <= 0 || budget < record_size) {
    return Fail("spool: invalid record size or budget");
  }
  const auto record = static_cast<std::size_t>(record_size);
  struct stat st;
  if (::fstat(input, &st) != 0) return FailErrno(errno, "spool: stat input");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size % record != 0) return Fail("spool: truncated record");

  // The largest whole number of records that fits the budget, and no
  // larger than the input needs.
  std::uint64_t capacity =
      record * (static_cast<std::uint64_t>(budget) / record);
  capacity = std::max<std::uint64_t>(std::min(capacity, size), record);
  std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow)
                                             std::uint8_t[capacity]);
  if (!buffer) return Fail("spool: cannot allocate the sort buffer");
  if (stats) *stats = SortStats{.buffer_bytes = capacity};

  RunLevels levels(cancel, scratch_dir, record, compare, stats);
  for (std::uint64_t offset = 0;;) {
    if (auto s = CheckCancel(cancel); !s) return std::unexpected(s.error());
    std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(capacity, size - offset));
    auto got = ReadChunk(input, buffer.get(), want, offset);
    if (!got) return std::unexpected(got.error());
    if (*got == 0) break;
    // A file that shrank mid-record while being read would otherwise
    // sort a partial record as a whole one.
    if (*got % record != 0) return Fail("spool: truncated record");
    offset += *got;
    SortRecords(buffer.get(), *got / record, record, compare);
    auto run = Temp(scratch_dir);
    if (!run) return run;
    if (auto s = files::WriteFd(run->fd(), buffer.get(), *got); !s) {
      return Fail(s.error().Wrap("spool: write run"));
    }
    if (stats) ++stats->runs;
    if (auto s = levels.Add(std::move(*run)); !s) {
      return std::unexpected(s.error());
    }
    if (*got < want) break;  // the input ended early
  }
  buffer.reset();  // the final merges need only their own buffers

  auto result = levels.Finish();
  if (!result) return result;
  if (::lseek(result->fd(), 0, SEEK_SET) != 0) {
    return FailErrno(errno, "spool: seek result");
  }
  return result;
}

}  // namespace brevane::spool
