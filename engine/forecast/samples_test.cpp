/*
 * Exercises the history reader and appender on real files in temporary directories. A test fills a
 * file either through appendRecord, which also locks, syncs and may thin, or by writing encoded
 * bytes directly when the content must be damaged, long or out of the appender's reach. It then
 * reads the file back and compares records, sizes or errors. Times count from a fixed kT0 instead
 * of the clock, which works because thinning takes its newest time from the appended record.
 */
#include "forecast/samples.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "forecast/forecast_test_util.h"

namespace brevane::forecast {
namespace {

using testing::Slurp;
using testing::Spit;
using testing::TempDir;

constexpr std::uint64_t kSamplesGB = 1'000'000'000;
constexpr std::int64_t kT0 = 1'765'000'000;  // 2025-12-06

// Free is one GB above avail and Total is 1000 GB, so avail may be at most 999 GB for the sample
// to stay plausible.
Sample S(std::int64_t t, std::uint64_t avail = 100 * kSamplesGB) {
  return {t, 1000 * kSamplesGB, avail + kSamplesGB, avail, 12345};
}

// Lowest byte first, as in the file layout, so that tests can build a file without appendRecord.
std::string Encode(const Record& r) {
  std::string out;
  for (std::uint64_t w : r) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(w >> (8 * i)));
  }
  return out;
}

std::string File(const TempDir& d) { return d.path() + "/samples.bin"; }

TEST(SamplesTest, EmptyDirectoryReadsNothing) {
  TempDir d;
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_TRUE(s->empty());
  // Here the directory itself is missing: the shared lock finds no lock file, the reader goes on
  // unlocked, and the absent data file counts as empty.
  auto l = ReadLedger(d.path() + "/missing", 0);
  ASSERT_TRUE(l) << l.error().message();
  EXPECT_TRUE(l->empty());
}

TEST(SamplesTest, FirstAppendWritesHeaderAndOneRecord) {
  TempDir d;
  // This folder does not exist yet; the exclusive lock has to create it before the data file can
  // be opened.
  const std::string dir = d.path() + "/store";
  ASSERT_TRUE(appendRecord(dir, kSamplesFile, ToRecord(S(kT0))));
  const std::string bytes = Slurp(dir + "/samples.bin");
  ASSERT_EQ(bytes.size(), 48u);
  // The explicit length keeps the zero bytes; without it the string would end after the version's
  // first byte.
  EXPECT_EQ(bytes.substr(0, 8), std::string("BVS1\x01\0\0\0", 8));
  struct stat st;
  ASSERT_EQ(::stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat((dir + "/samples.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir + "/history.lock").c_str(), &st), 0);
  // The lock file is only locked, never written, so it stays empty.
  EXPECT_EQ(st.st_size, 0);
  auto s = ReadSamples(dir, 0);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 1u);
  EXPECT_EQ((*s)[0], S(kT0));
}

TEST(SamplesTest, AppendAddsOneRecordInPlace) {
  TempDir d;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0 + i))));
  }
  struct stat before, after;
  ASSERT_EQ(::stat(File(d).c_str(), &before), 0);
  ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0 + 10))));
  ASSERT_EQ(::stat(File(d).c_str(), &after), 0);
  // Thinning publishes a new file over the path, which would change the inode; an append to the
  // open file keeps it.
  EXPECT_EQ(before.st_ino, after.st_ino);  // no rewrite
  EXPECT_EQ(after.st_size, before.st_size + 40);
}

TEST(SamplesTest, TornRecordIgnoredThenCutOff) {
  TempDir d;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0 + i))));
  }
  std::string bytes = Slurp(File(d));
  // The file is now 8 + 120 + 17 = 145 bytes. The reader takes (145 - 8) / 40 = 3 records, and the
  // next append truncates to 128 before adding its 40.
  Spit(File(d), bytes + std::string(17, '\x7f'));
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 3u);
  ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0 + 3))));
  EXPECT_EQ(Slurp(File(d)).size(), 8u + 4 * 40);
  s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  ASSERT_EQ(s->size(), 4u);
  EXPECT_EQ(s->back(), S(kT0 + 3));
}

TEST(SamplesTest, BadHeadersFailBothWaysAndChangeNothing) {
  struct Case {
    const char* what;
    std::string header;
  };
  // These 40 bytes bring every case past eight bytes, so appendRecord cannot treat the file as a
  // cut-short header and has to refuse it.
  const std::string record(40, '\0');
  // The shared-objects file starts with the same magic: version 3 as a
  // 16-bit word, then its 256-byte header size.
  const Case cases[] = {
      {"other magic", std::string("BVX1\x01\0\0\0", 8)},
      {"version 2", std::string("BVS1\x02\0\0\0", 8)},
      {"shared-objects file", std::string("BVS1\x03\0\x00\x01", 8)},
      {"short", std::string("BVS2", 4)},
  };
  for (const Case& c : cases) {
    TempDir d;
    Spit(File(d), c.header + record);
    auto s = ReadSamples(d.path(), 0);
    ASSERT_FALSE(s) << c.what;
    EXPECT_TRUE(s.error().Is(ErrBadHeader())) << c.what;
    EXPECT_EQ(s.error().message(),
              "forecast: invalid history header or unsupported version");
    auto a = appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0)));
    ASSERT_FALSE(a) << c.what;
    EXPECT_TRUE(a.error().Is(ErrBadHeader())) << c.what;
    // The header check comes before the torn tail is cut and before the write, so a refused file
    // keeps its bytes.
    EXPECT_EQ(Slurp(File(d)), c.header + record) << c.what;
  }
}

TEST(SamplesTest, CutShortHeaderIsStartedAfresh) {
  TempDir d;
  // Five bytes that match the start of a real header. The reader still refuses them, while the
  // appender truncates to zero and writes header and record together, giving 48 bytes.
  Spit(File(d), std::string("BVS1\x01", 5));
  ASSERT_FALSE(ReadSamples(d.path(), 0));
  ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0))));
  EXPECT_EQ(Slurp(File(d)).size(), 48u);
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 1u);
}

TEST(SamplesTest, SinceFiltersOutOfOrderRecordsAndKeepsEqualTimes) {
  TempDir d;
  const std::int64_t times[] = {kT0 + 50, kT0 + 10, kT0 + 30,
                                kT0 + 30, kT0 + 20, kT0 + 60};
  for (std::int64_t t : times) {
    ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(t))));
  }
  // The times at +10 and +20 fall out and both at +30 stay, since the bound is inclusive. Results
  // come in file order, not sorted, and no gap is long enough for the outlier rule.
  auto s = ReadSamples(d.path(), kT0 + 30);
  ASSERT_TRUE(s);
  std::vector<std::int64_t> got;
  for (const Sample& x : *s) got.push_back(x.T);
  EXPECT_EQ(
      got, (std::vector<std::int64_t>{kT0 + 50, kT0 + 30, kT0 + 30, kT0 + 60}));
}

TEST(SamplesTest, UnknownLedgerFieldReadsBackAsAllOnes) {
  TempDir d;
  const LedgerSample l{kT0, 500 * kSamplesGB, kUnknown, 3, kUnknown};
  ASSERT_TRUE(appendRecord(d.path(), kLedgerFile, ToRecord(l)));
  auto got = ReadLedger(d.path(), 0);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ((*got)[0], l);
  EXPECT_EQ((*got)[0].ContainerFree, ~std::uint64_t{0});
}

TEST(SamplesTest, ImpossibleRecordsAreSkipped) {
  TempDir d;
  Sample good = S(kT0);
  Sample future = S(kT0 + 60);
  future.T = 300'000'000'000;  // past the year 9999
  Sample negative = S(kT0 + 60);
  negative.T = -5;
  Sample over = S(kT0 + 120);
  over.Avail = over.Total + 1;
  Sample huge = S(kT0 + 180);
  huge.FilesUsed = std::uint64_t{1} << 60;
  // appendRecord does not judge plausibility, so all six reach the file. Thinning removes none of
  // them: whenever a record counts as old here, it is alone in its hour.
  for (const Sample& x : {good, future, negative, over, huge, S(kT0 + 240)}) {
    ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(x)));
  }
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  // Implausible records are dropped before the outlier rule, so they do not act as neighbours; the
  // two good ones are the first and last.
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ((*s)[0], good);
  EXPECT_EQ((*s)[1], S(kT0 + 240));
  // Huge ledger words other than "unknown" are impossible too.
  ASSERT_TRUE(appendRecord(
      d.path(), kLedgerFile,
      ToRecord(LedgerSample{kT0, ~std::uint64_t{0} - 1, 0, 0, 0})));
  // The header is valid and the only record is rejected, so the read succeeds with an empty list.
  auto l = ReadLedger(d.path(), 0);
  ASSERT_TRUE(l);
  EXPECT_TRUE(l->empty());
}

TEST(SamplesTest, LoneRecordFarFromBothNeighboursIsSkipped) {
  TempDir d;
  // A flipped byte moves one time by years; a clock set back for good
  // keeps every record after it.
  const std::int64_t times[] = {kT0,        kT0 + 300,       kT0 + (1 << 30),
                                kT0 + 900,  kT0 - 9'000'000, kT0 + 1200,
                                kT0 + 1500, kT0 - 8'000'000, kT0 - 7'999'700};
  // Written directly because appending the time at +2^30 would make kT0 and kT0 + 300 look over a
  // year old; they share a clock hour, so thinning would drop the first.
  std::string bytes("BVS1\x01\0\0\0", 8);
  for (std::int64_t t : times) bytes += Encode(ToRecord(S(t)));
  Spit(File(d), bytes);
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  std::vector<std::int64_t> got;
  for (const Sample& x : *s) got.push_back(x.T);
  // The times at +2^30 and -9'000'000 are far from both neighbours on the same side and go. The
  // one at -8'000'000 stays, as its successor is only 300 seconds later. A skipped outlier still
  // serves as a neighbour for the next record.
  EXPECT_EQ(got, (std::vector<std::int64_t>{kT0, kT0 + 300, kT0 + 900,
                                            kT0 + 1200, kT0 + 1500,
                                            kT0 - 8'000'000, kT0 - 7'999'700}));
}

// The reader decodes in pieces of some 64 KB: records that straddle the
// pieces, an impossible record and a lone outlier at a piece's edge, and a
// torn tail read back as a whole-file pass of the same rules gives them.
TEST(SamplesTest, LongFileReadsTheSameAcrossReadPieces) {
  TempDir d;
  std::vector<Record> records;
  for (int i = 0; i < 5000; ++i) {
    Record r = ToRecord(S(kT0 + 300 * i, (100 + i % 7) * kSamplesGB));
    // The first read piece can hold records 0 to 1599, so record 1600 opens the next one; 3201 and
    // 4802 are shifted too.
    if (i % 1601 == 1600) r[0] += 1u << 30;  // a lone outlier
    // Hits records 0, 1599, 3198 and 4797; 1599 is the last that fits in the first piece.
    if (i % 1599 == 0) r[3] = r[1] + 1;      // Avail above Total
    records.push_back(r);
  }
  std::string bytes("BVS1\x01\0\0\0", 8);
  for (const Record& r : records) bytes += Encode(r);
  bytes += std::string(17, '\x7f');
  Spit(File(d), bytes);

  // Plausibility is applied first because neighbours are counted among the plausible records only.
  std::vector<Record> plausible;
  for (const Record& r : records) {
    if (PlausibleSample(r)) plausible.push_back(r);
  }
  const std::int64_t since = kT0 + 300 * 10;
  std::vector<std::int64_t> want;
  for (std::size_t i = 0; i < plausible.size(); ++i) {
    const auto t = static_cast<std::int64_t>(plausible[i][0]);
    if (i > 0 && i + 1 < plausible.size()) {
      const auto p = static_cast<std::int64_t>(plausible[i - 1][0]);
      const auto n = static_cast<std::int64_t>(plausible[i + 1][0]);
      const std::int64_t day = 86'400;
      if ((t - p > day && t - n > day) || (p - t > day && n - t > day)) {
        continue;
      }
    }
    // The since bound comes last: a record too old to be returned can still decide whether its
    // neighbour is an outlier.
    if (t >= since) want.push_back(t);
  }
  auto s = ReadSamples(d.path(), since);
  ASSERT_TRUE(s) << s.error().message();
  std::vector<std::int64_t> got;
  for (const Sample& x : *s) got.push_back(x.T);
  EXPECT_EQ(got, want);
  // Makes sure the rules had something to remove: 4 implausible, 3 outliers and 9 more before
  // since leave 4984 of 5000.
  EXPECT_LT(want.size(), records.size() - 10);
}

TEST(SamplesTest, ThinningKeepsTheLastRecordOfEachOldHour) {
  TempDir d;
  const std::int64_t now = kT0;
  const std::int64_t cutoff = now - kThinAfterSeconds;
  // Ten hours of five-minute samples ending exactly at the cut-off, then
  // a few recent ones.
  std::vector<std::int64_t> times;
  // Starts two minutes into a clock hour, nine hours before the one holding the cut-off, so the
  // nine full hours have twelve samples each.
  const std::int64_t start = (cutoff / 3600 - 9) * 3600 + 120;
  for (std::int64_t t = start; t < cutoff; t += 300) times.push_back(t);
  times.push_back(cutoff);
  for (std::int64_t t = now - 600; t < now; t += 300) times.push_back(t);
  std::string bytes("BVS1\x01\0\0\0", 8);
  for (std::int64_t t : times) bytes += Encode(ToRecord(S(t)));
  Spit(File(d), bytes);
  // This record's time is the newest, which puts the cut-off exactly on the sample pushed above.
  // Far more than a thirty-second of the file is droppable, so the append rewrites it.
  ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, ToRecord(S(now))));
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  std::vector<std::int64_t> expect;
  for (std::size_t i = 0; i < times.size(); ++i) {
    const std::int64_t t = times[i];
    // The size test must come first, as it guards times[i + 1]. A successor at the cut-off also
    // ends the hour: it is not old, so it does not claim the hour, and the last older sample stays
    // beside it.
    const bool last_of_hour = i + 1 == times.size() || times[i + 1] >= cutoff ||
                              times[i + 1] / 3600 != t / 3600;
    if (t >= cutoff || last_of_hour) expect.push_back(t);
  }
  expect.push_back(now);
  std::vector<std::int64_t> got;
  for (const Sample& x : *s) got.push_back(x.T);
  EXPECT_EQ(got, expect);
  EXPECT_EQ(std::count(got.begin(), got.end(), cutoff), 1);
  // Publishing must leave no temporary file behind.
  for (const auto& e : std::filesystem::directory_iterator(d.path())) {
    EXPECT_FALSE(e.path().filename().string().starts_with(".history-"));
  }
}

TEST(SamplesTest, FewDroppableRecordsWaitForTheNextRewrite) {
  std::vector<Record> records;
  const std::int64_t now = kT0;
  // Two records in one old hour among 100 recent ones: one to drop.
  records.push_back(ToRecord(S(now - kThinAfterSeconds - 7200)));
  // Same clock hour as the record before it. thinKeep walks backwards and meets this one first, so
  // this one is kept.
  records.push_back(ToRecord(S(now - kThinAfterSeconds - 7100)));
  for (int i = 0; i < 100; ++i) records.push_back(ToRecord(S(now - i)));
  std::size_t dropped = 0;
  auto kept = thinKeep(records, now, &dropped);
  EXPECT_EQ(dropped, 1u);
  EXPECT_FALSE(kept[0]);
  EXPECT_TRUE(kept[1]);

  TempDir d;
  std::string bytes("BVS1\x01\0\0\0", 8);
  // All but the last record go in directly, so that a single append makes the thinning decision.
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    bytes += Encode(records[i]);
  }
  Spit(File(d), bytes);
  ASSERT_TRUE(appendRecord(d.path(), kSamplesFile, records.back()));
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  // 1 * 32 is below 102, so the file is left as it is; four droppable records (128) would have
  // caused a rewrite.
  EXPECT_EQ(s->size(), records.size());  // 1 of 102 is under a 32nd
}

TEST(SamplesTest, ConcurrentAppendsNeverInterleave) {
  TempDir d;
  std::vector<std::thread> threads;
  for (int k = 0; k < 4; ++k) {
    // k is captured by value because the loop changes it while the threads run. Each append opens
    // the lock file anew, and flock belongs to the open file, so threads of one process exclude
    // each other too.
    threads.emplace_back([&, k] {
      for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(appendRecord(d.path(), kSamplesFile,
                                 ToRecord(S(kT0 + k * 1000 + i))));
      }
    });
  }
  for (auto& t : threads) t.join();
  // A single header also shows that only one thread found the file empty.
  EXPECT_EQ(Slurp(File(d)).size(), 8u + 200 * 40);
  auto s = ReadSamples(d.path(), 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->size(), 200u);
}

TEST(SamplesTest, NonRegularFileIsRefused) {
  TempDir d;
  // Both calls open the FIFO without blocking and then refuse it because fstat does not report a
  // regular file.
  ASSERT_EQ(::mkfifo(File(d).c_str(), 0600), 0);
  EXPECT_FALSE(ReadSamples(d.path(), 0));
  EXPECT_FALSE(appendRecord(d.path(), kSamplesFile, ToRecord(S(kT0))));
}

}  // namespace
}  // namespace brevane::forecast
