/*
 * Runs the external sort and its merge on real files in a fresh scratch folder and compares what
 * comes back with an in-memory sort of the same records. Inputs come from fixed seeds, and the
 * expected run and merge counts follow from record count, record size and budget. Descriptor
 * counts and folder listings around a call show whether scratch files were left behind. The global
 * allocation operators are replaced for the whole program and feed two shared counters, which the
 * memory test at the end turns into a peak.
 */
#include "spool/sort.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <random>

#include "spool/merge.h"
#include "spool/spool_test_util.h"

// Heap accounting for the memory bound: every operator new of the test
// program is counted while a measurement runs.
namespace {
// Both counters are constant-initialized, so allocations made by static initializers before main
// can already update them.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

// Charges the usable size malloc handed out, not n, because the unsized delete forms know only the
// pointer and must subtract the same figure. A request for 0 bytes becomes 1, since malloc(0) may
// return null and operator new would take that for exhausted memory.
void* CountedAlloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (p) {
    auto now = live_bytes += static_cast<std::int64_t>(malloc_usable_size(p));
    auto peak = peak_bytes.load();
    // A failed exchange reloads peak with the current value, so the loop ends once this figure is
    // stored or another thread has stored one at least as high.
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now)) {
    }
  }
  return p;
}
void CountedFree(void* p) {
  if (!p) return;
  // The size has to be read before the block is freed; afterwards the pointer may no longer be
  // passed to malloc_usable_size.
  live_bytes -= static_cast<std::int64_t>(malloc_usable_size(p));
  std::free(p);
}
}  // namespace

// The new and delete forms below belong together: a block from CountedAlloc must come back through
// CountedFree, or live_bytes would go on counting memory that is gone.
void* operator new(std::size_t n) {
  if (void* p = CountedAlloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return CountedAlloc(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return CountedAlloc(n);
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  CountedFree(p);
}

namespace brevane::spool {
namespace {

using testing::Bytes;
using testing::OpenDescriptors;
using testing::ReadAll;
using testing::TempDir;
using testing::WriteInput;

// Byte values run from 0 to distinct - 1, so a small limit forces ties: with 4, a key of 4 bytes
// has only 256 possible values, and 3,000 records must repeat some.
Bytes RandomRecords(std::size_t count, std::size_t size, unsigned seed,
                    int distinct = 256) {
  std::mt19937 rng(seed);
  Bytes out(count * size);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng() % distinct);
  return out;
}

// The records of bytes sorted by compare, as the sort must give them.
Bytes Expected(const Bytes& bytes, std::size_t size, const Compare& compare) {
  std::vector<Bytes> recs;
  // size must be positive and divide bytes.size(); with a partial record at the end, the second
  // iterator would pass the end of the vector.
  for (std::size_t i = 0; i < bytes.size(); i += size) {
    recs.emplace_back(bytes.begin() + i, bytes.begin() + i + size);
  }
  std::stable_sort(recs.begin(), recs.end(),
                   [&](const Bytes& a, const Bytes& b) {
                     return compare(a.data(), b.data()) < 0;
                   });
  Bytes out;
  for (auto& r : recs) out.insert(out.end(), r.begin(), r.end());
  return out;
}

// Records compare equal under a key comparison may come out in any order:
// check the order by key and the multiset of whole records.
void ExpectSortedPermutation(const Bytes& got, const Bytes& input,
                             std::size_t size, const Compare& compare) {
  // A failed ASSERT leaves only this helper, not the test that called it. The lengths are compared
  // first so that got is known to hold whole records before it is cut up.
  ASSERT_EQ(got.size(), input.size());
  for (std::size_t i = size; i < got.size(); i += size) {
    ASSERT_LE(compare(&got[i - size], &got[i]), 0) << "record " << i / size;
  }
  // Under a comparison of all bytes, ties are identical records, so the two sorted results are
  // equal exactly when each record occurs as often in got as in input.
  auto whole = CompareBytes(size);
  EXPECT_EQ(Expected(got, size, whole), Expected(input, size, whole));
}

class SortTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture for each test, so no test sees another's files. The files a
  // test opens are its locals and go away before the folder does.
  TempDir dir_;
};

TEST_F(SortTest, FortyRecordsInRunsOfTwoClimbOneLevel) {
  Bytes input = RandomRecords(40, 8, 1);
  File in = WriteInput(dir_.path(), input);
  SortStats stats;
  // A budget of 17 bytes rounds down to room for two records.
  auto out = SortContext(nullptr, in.fd(), dir_.path(), 8, 17, CompareBytes(8),
                         &stats);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(stats.runs, 20u);
  EXPECT_EQ(stats.buffer_bytes, 16u);
  // 16 level-0 runs merge into one level-1 run; the last 4 runs of level 0
  // and that one make the result.
  EXPECT_EQ(stats.merges, (std::vector<std::size_t>{16, 5}));
  EXPECT_EQ(ReadAll(out->fd()), Expected(input, 8, CompareBytes(8)));
  // ReadAll reads by offset and does not move the position, so this still sees where the sort left
  // it.
  EXPECT_EQ(::lseek(out->fd(), 0, SEEK_CUR), 0);
  // The result is still open here, so this also shows that it has no name in the folder, just like
  // the runs.
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"input"}));
  EXPECT_EQ(ReadAll(in.fd()), input);  // the input is untouched
}

TEST_F(SortTest, SortsWhateverTheShape) {
  // Descending by the first 4 bytes only, to show the caller's order is
  // used and that records equal under it survive intact.
  Compare by_key_desc = [](const std::uint8_t* a, const std::uint8_t* b) {
    return -std::memcmp(a, b, 4);
  };
  struct Case {
    const char* name;
    std::size_t count, size;
    std::int64_t budget;
    bool by_key;
    int distinct;
    std::uint64_t runs;
    std::size_t merges;
  };
  // The merge counts are carries plus closing merges. 50 runs: three carries leave 2 + 3 = 5 runs
  // for one closing merge, 4 in all. 300 runs: 18 carries leave 12, one carry of the next level
  // leaves 2 and makes 1, and those 15 close in one merge, 20 in all. 79 runs: four carries leave
  // 15 + 4 = 19, more than one merge may take, so two closing merges make it 6.
  const Case cases[] = {
      {"fits in memory: one run, no merge", 100, 8, 1 << 20, false, 256, 1, 0},
      {"budget of one record", 50, 8, 8, false, 256, 50, 4},
      {"three levels", 600, 8, 16, false, 256, 300, 18 + 1 + 1},
      {"odd size straddles read buffers", 3000, 13, 13 * 100, false, 256, 30,
       2},
      {"large records", 500, 100, 100 * 7, false, 256, 72, 5},
      {"many equal keys", 5000, 16, 16 * 64, false, 2, 79, 6},
      {"caller's order", 3000, 24, 24 * 50, true, 4, 60, 4},
      {"single record", 1, 32, 32, false, 256, 1, 0},
  };
  // With 13-byte records, a read buffer of 4,096 bytes holds 315 whole records and 1 byte of the
  // next, so a run reader has to join a record from two reads.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes input = RandomRecords(c.count, c.size, 7, c.distinct);
    File in = WriteInput(dir_.path(), input);
    Compare compare = c.by_key ? by_key_desc : CompareBytes(c.size);
    SortStats stats;
    auto out = SortContext(nullptr, in.fd(), dir_.path(),
                           static_cast<std::int64_t>(c.size), c.budget, compare,
                           &stats);
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(stats.runs, c.runs);
    EXPECT_EQ(stats.merges.size(), c.merges);
    for (std::size_t fan_in : stats.merges) EXPECT_LE(fan_in, kFanIn);
    ExpectSortedPermutation(ReadAll(out->fd()), input, c.size, compare);
    EXPECT_EQ(::lseek(out->fd(), 0, SEEK_CUR), 0);
  }
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"input"}));
}

// Zero bytes are a whole number of records, so this is no error: no run is made, yet the caller
// still gets an open file.
TEST_F(SortTest, EmptyInputGivesEmptyResultAtZero) {
  File in = WriteInput(dir_.path(), {});
  SortStats stats;
  auto out = SortContext(nullptr, in.fd(), dir_.path(), 8, 64, CompareBytes(8),
                         &stats);
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_TRUE(ReadAll(out->fd()).empty());
  EXPECT_EQ(::lseek(out->fd(), 0, SEEK_CUR), 0);
  EXPECT_EQ(stats.runs, 0u);
  EXPECT_TRUE(stats.merges.empty());
}

TEST_F(SortTest, BadArgumentsCreateNothing) {
  struct Case {
    std::size_t input_bytes;
    std::int64_t size, budget;
    const char* error;
  };
  // 10 bytes are two records of 4 with 2 bytes left over, and a budget of 7 cannot hold one record
  // of 8.
  const Case cases[] = {
      {10, 4, 64, "spool: truncated record"},
      {16, 0, 64, "spool: invalid record size or budget"},
      {16, -8, 64, "spool: invalid record size or budget"},
      {16, 8, 7, "spool: invalid record size or budget"},
      {16, 8, -1, "spool: invalid record size or budget"},
  };
  // OpenDescriptors also counts the descriptor it lists the folder with; that one is in both
  // counts and cancels out.
  int fds = OpenDescriptors();
  for (const Case& c : cases) {
    File in = WriteInput(dir_.path(), Bytes(c.input_bytes, 1));
    // A scratch folder that does not exist: any attempt to create a
    // scratch file would fail with another error.
    auto out = SortContext(nullptr, in.fd(), dir_.path() + "/missing", c.size,
                           c.budget, CompareBytes(8));
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().message(), c.error) << c.size << " " << c.budget;
  }
  EXPECT_EQ(OpenDescriptors(), fds);
}

TEST_F(SortTest, CancelledBeforeTheCallCreatesNoScratchFile) {
  File in = WriteInput(dir_.path(), RandomRecords(10, 8, 3));
  Cancel cancelled = [] { return Status(Fail("context canceled")); };
  auto out = SortContext(cancelled, in.fd(), dir_.path() + "/missing", 8, 16,
                         CompareBytes(8));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "context canceled");
}

TEST_F(SortTest, CancelInsideAMergeClosesEveryScratchFile) {
  // 40,000 records, runs of 100: the carry merges of level 0 and 1 and
  // the final merge each check the context every 4,096 records.
  Bytes input = RandomRecords(40'000, 8, 4);
  File in = WriteInput(dir_.path(), input);
  // These are numbers of cancellation checks, not of records. One input serves all four turns
  // because the sort reads it by offset and leaves it unchanged.
  for (int cancel_at : {3, 200, 401, 405}) {
    int calls = 0;
    Cancel cancel = [&]() -> Status {
      // Once reached, the cancellation stands for all later calls too, as it does for a context
      // that is done.
      if (++calls >= cancel_at) return Fail("context canceled");
      return {};
    };
    int fds = OpenDescriptors();
    auto out =
        SortContext(cancel, in.fd(), dir_.path(), 8, 800, CompareBytes(8));
    ASSERT_FALSE(out) << cancel_at;
    EXPECT_EQ(out.error().message(), "context canceled");
    EXPECT_EQ(OpenDescriptors(), fds) << cancel_at;
  }
  EXPECT_EQ(dir_.Names(), (std::vector<std::string>{"input"}));
}

TEST_F(SortTest, UnreadableInputIsAnError) {
  Bytes input = RandomRecords(16, 8, 5);
  File write_only = WriteInput(dir_.path(), input, O_WRONLY);
  File folder(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(folder.is_open());
  struct Case {
    const char* name;
    int fd;
    std::int64_t size;
  };
  // Record size 1 divides whatever size the folder reports, so the check for whole records cannot
  // be what fails there. The nonzero errno asked for below tells a system failure from the sort's
  // own argument errors.
  const Case cases[] = {
      {"write-only", write_only.fd(), 8},
      {"a folder", folder.fd(), 1},
      {"closed descriptor", -1, 8},
  };
  for (const Case& c : cases) {
    int fds = OpenDescriptors();
    auto out = SortContext(nullptr, c.fd, dir_.path(), c.size, 64,
                           CompareBytes(static_cast<std::size_t>(c.size)));
    ASSERT_FALSE(out) << c.name;
    EXPECT_NE(out.error().sys_errno(), 0) << c.name;
    EXPECT_EQ(OpenDescriptors(), fds) << c.name;
  }
}

TEST_F(SortTest, InputShrinkingDuringTheSort) {
  // The context check before each chunk cuts the input down.
  struct Case {
    off_t cut_to;
    bool ok;
  };
  // The full 800 bytes pass as whole records. Cut to 243 bytes, the input holds 30 records and 3
  // stray bytes, which is an error; cut to 240, it is simply a shorter input. A chunk is 20
  // records, so one read before the cut lies wholly inside the part that is kept.
  for (const Case c : {Case{8 * 30 + 3, false}, Case{8 * 30, true}}) {
    Bytes input = RandomRecords(100, 8, 6);
    File in = WriteInput(dir_.path(), input, O_RDWR);
    int calls = 0;
    Cancel cut = [&]() -> Status {
      if (++calls == 2 && ::ftruncate(in.fd(), c.cut_to) != 0) {
        return Fail("ftruncate failed");
      }
      return {};
    };
    auto out =
        SortContext(cut, in.fd(), dir_.path(), 8, 8 * 20, CompareBytes(8));
    if (!c.ok) {
      ASSERT_FALSE(out);
      EXPECT_EQ(out.error().message(), "spool: truncated record");
      continue;
    }
    ASSERT_TRUE(out) << out.error().message();
    Bytes kept(input.begin(), input.begin() + c.cut_to);
    EXPECT_EQ(ReadAll(out->fd()), Expected(kept, 8, CompareBytes(8)));
  }
}

TEST_F(SortTest, MergeRejectsARunEndingInsideARecord) {
  // The checks are EXPECT because ASSERT returns without a value, which a lambda returning a File
  // cannot do.
  auto make_run = [&](Bytes bytes) {
    auto f = Temp(dir_.path());
    EXPECT_TRUE(f);
    EXPECT_TRUE(files::WriteFd(f->fd(), bytes.data(), bytes.size()));
    return std::move(*f);
  };
  // Runs that are empty add nothing.
  std::vector<File> runs;
  runs.push_back(make_run({}));
  runs.push_back(make_run({1, 1, 3, 3}));
  runs.push_back(make_run({2, 2}));
  auto out = MergeRuns(nullptr, runs, dir_.path(), 2, CompareBytes(2));
  ASSERT_TRUE(out) << out.error().message();
  EXPECT_EQ(ReadAll(out->fd()), (Bytes{1, 1, 2, 2, 3, 3}));

  // The braces give element values, so Bytes{9} is a single byte. It breaks off in the run's first
  // record, while {1, 1, 9} yields one whole record before the break.
  for (Bytes partial : {Bytes{9}, Bytes{1, 1, 9}}) {
    std::vector<File> bad;
    bad.push_back(make_run({0, 0, 5, 5}));
    bad.push_back(make_run(partial));
    auto merged = MergeRuns(nullptr, bad, dir_.path(), 2, CompareBytes(2));
    ASSERT_FALSE(merged);
    EXPECT_EQ(merged.error().message(), "spool: run ends inside a record");
  }
}

TEST_F(SortTest, PeakHeapStaysWithinTheBound) {
  constexpr std::size_t kRecord = 16;
  constexpr std::int64_t kBudget = 64 * 1024;
  // 17+ budgets: the carry merge of 16 runs happens while the run buffer
  // is still held, which is the peak.
  Bytes input = RandomRecords(70'000, kRecord, 8);
  File in = WriteInput(dir_.path(), input);
  Compare compare = CompareBytes(kRecord);

  // The base is taken after the input and the comparison exist, so neither counts towards the
  // peak. The peak must be reset to it, as earlier tests have pushed it up.
  std::int64_t base = live_bytes.load();
  peak_bytes = base;
  auto out =
      SortContext(nullptr, in.fd(), dir_.path(), kRecord, kBudget, compare);
  std::int64_t peak = peak_bytes.load() - base;
  ASSERT_TRUE(out) << out.error().message();

  // The run buffer, 16 run readers with their records, the output buffer,
  // and a little bookkeeping (the run lists and the heap).
  constexpr std::int64_t kBound =
      kBudget + kFanIn * (kRunReadBuffer + kRecord) + kMergeWriteBuffer;
  // The bound is 65,536 + 16 * 4,112 + 65,536 = 196,864 bytes, plus 4,096 for bookkeeping. The
  // input of 1,120,000 bytes is far larger, so a sort that held it all would fail here.
  EXPECT_LE(peak, kBound + 4 * 1024) << "peak " << peak;
  // The accounting saw the buffer and the readers together.
  EXPECT_GE(peak, kBudget + std::int64_t{kFanIn * kRunReadBuffer});
  ExpectSortedPermutation(ReadAll(out->fd()), input, kRecord, compare);
}

}  // namespace
}  // namespace brevane::spool
