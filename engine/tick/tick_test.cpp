#include "tick/tick.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "files/temp_dir_for_test.h"
#include "forecast/samples.h"
#include "ledger/local_volumes.h"
#include "proc/scoped_env.h"
#include "tick/log.h"

namespace brevane::tick {
namespace {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;

const cli::Time kTickNow{std::chrono::seconds(1'700'000'000)};

class TickTest : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string store_ = dir_.path() + "/store";
  std::vector<std::string> log_;
  std::vector<std::string> sent_;
  int refreshes_ = 0;
  Ops ops_;

  void SetUp() override {
    std::filesystem::create_directories(store_);
    ops_.data_volume = "/data";
    ops_.statfs = [](const std::string& p) -> Result<ledger::Volume> {
      ledger::Volume v;
      v.Path = p;
      v.Capacity = 1'000'000'000'000;
      v.Free = 200'000'000'000;
      v.Avail = 123'456'789'000;
      v.FilesUsed = 7;
      return v;
    };
    ops_.refresh = [this](cli::Time now) -> Result<Refreshed> {
      ++refreshes_;
      Refreshed r;
      r.sample = {0, 1, 2, forecast::kUnknown, 4};
      VolumeCache c;
      c.apfs.value = nlohmann::ordered_json::array();
      c.apfs.at = now;
      if (Status s = WriteVolume(store_, c); !s)
        return std::unexpected(s.error());
      return r;
    };
    ops_.notify = [this](const std::string& t, const std::string& b) -> Status {
      sent_.push_back(t + ": " + b);
      return {};
    };
    ops_.log = [this](const std::string& l) { log_.push_back(l); };
  }
  std::size_t Samples() {
    auto s = forecast::ReadSamples(store_, 0);
    return s ? s->size() : 0;
  }
};

TEST_F(TickTest, SampleLedgerAndSummary) {
  ASSERT_TRUE(Tick(kTickNow, store_, ops_));
  EXPECT_EQ(Samples(), 1u);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.back(),
            "sample t=1700000000 avail=123456789000 severity=0 confidence=low");
  auto ledger = forecast::ReadLedger(store_, 0);
  ASSERT_TRUE(ledger);
  ASSERT_EQ(ledger->size(), 1u);
  EXPECT_EQ(ledger->back().T, 1'700'000'000);
  EXPECT_EQ(refreshes_, 1);
  EXPECT_TRUE(sent_.empty());

  // Fresh facts and no ledger sample due: no refresh; an hour on, both.
  ASSERT_TRUE(Tick(kTickNow + std::chrono::minutes(1), store_, ops_));
  EXPECT_EQ(refreshes_, 1);
  EXPECT_EQ(forecast::ReadLedger(store_, 0)->size(), 1u);
  ASSERT_TRUE(Tick(kTickNow + std::chrono::hours(1), store_, ops_));
  EXPECT_EQ(refreshes_, 2);
  EXPECT_EQ(forecast::ReadLedger(store_, 0)->size(), 2u);
  EXPECT_EQ(Samples(), 3u);
}

// One tick with the clock 30 days ahead left a ledger sample dated then;
// the ticks after the clock came back must still sample every hour rather
// than wait a month.
TEST_F(TickTest, LedgerSampleFromAClockThatRanAheadDoesNotFreezeTheLedger) {
  using std::chrono::hours;
  ASSERT_TRUE(Tick(kTickNow + hours(24 * 30), store_, ops_));
  for (int h : {2, 3, 5}) {
    ASSERT_TRUE(Tick(kTickNow + hours(h), store_, ops_)) << h;
  }
  auto ledger = forecast::ReadLedger(store_, 0);
  ASSERT_TRUE(ledger);
  // The sample from ahead stays, as the history's first record.
  std::vector<std::int64_t> times;
  for (const forecast::LedgerSample& s : *ledger) times.push_back(s.T);
  const std::int64_t t0 = 1'700'000'000;
  EXPECT_EQ(times, (std::vector<std::int64_t>{t0 + 30 * 86'400, t0 + 2 * 3600,
                                              t0 + 3 * 3600, t0 + 5 * 3600}));
}

TEST_F(TickTest, ASecondTickWhileOneRunsDoesNothing) {
  auto held = TickLock(store_);
  ASSERT_TRUE(held);
  ASSERT_TRUE(Tick(kTickNow, store_, ops_));
  EXPECT_EQ(Samples(), 0u);
  EXPECT_TRUE(log_.empty());
}

TEST_F(TickTest, FailedStatfsWritesNothing) {
  ops_.statfs = [](const std::string&) -> Result<ledger::Volume> {
    return Fail("statfs /data: no such file or directory");
  };
  Status s = Tick(kTickNow, store_, ops_);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(),
            "sample Data volume: statfs /data: no such file or directory");
  EXPECT_FALSE(std::filesystem::exists(store_ + "/samples.bin"));
}

TEST_F(TickTest, UnreadableHistoryStillEstimatesAndFails) {
  WriteText(store_ + "/samples.bin", "NOTAHIST");
  Status s = Tick(kTickNow, store_, ops_);
  ASSERT_FALSE(s);
  EXPECT_TRUE(log_.back().starts_with("sample t=1700000000")) << log_.back();
}

TEST_F(TickTest, LowSpaceWarnsOnceThenAgainAfterSixHours) {
  ops_.statfs = [](const std::string&) -> Result<ledger::Volume> {
    ledger::Volume v;
    v.Capacity = 100'000'000'000;
    v.Free = v.Avail = 12'340'000'000;
    return v;
  };
  ASSERT_TRUE(Tick(kTickNow, store_, ops_));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0],
            "Brevane disk-space warning: 12.3 GB available; reserve 21.5 GB. "
            "Disk space is below the safety reserve.");
  ASSERT_TRUE(Tick(kTickNow + std::chrono::minutes(5), store_, ops_));
  EXPECT_EQ(sent_.size(), 1u);
  ASSERT_TRUE(Tick(kTickNow + std::chrono::hours(6), store_, ops_));
  EXPECT_EQ(sent_.size(), 2u);
  // A failed send is returned and not recorded: the next tick tries again.
  ops_.notify = [](const std::string&, const std::string&) -> Status {
    return Fail("notification: no server");
  };
  Status s = Tick(kTickNow + std::chrono::hours(12), store_, ops_);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "notification: no server");
}

TEST(CapLog, KeepsTheNewestMegabyte) {
  TempDir dir;
  const std::string path = dir.path() + "/agent.log";
  EXPECT_TRUE(CapLog(dir.path()));  // missing: nothing to do
  std::string big(5 << 20, 'a');
  for (std::size_t i = 0; i < big.size(); i += 4096)
    big[i] = static_cast<char>('0' + i % 10);
  WriteText(path, big);
  ASSERT_TRUE(CapLog(dir.path()));
  EXPECT_EQ(ReadText(path), big.substr(big.size() - (1 << 20)));
  const std::string exact(4 << 20, 'b');
  WriteText(path, exact);
  ASSERT_TRUE(CapLog(dir.path()));
  EXPECT_EQ(ReadText(path).size(), exact.size());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}),
            1);
}

TEST(CapLog, MovesOurOwnOutputToTheNewLog) {
  TempDir dir;
  const std::string path = dir.path() + "/agent.log";
  WriteText(path, std::string(5 << 20, 'x'));
  // Stand in for a tick whose standard error is the log.
  const int saved = ::dup(2);
  {
    files::Fd log(::open(path.c_str(), O_WRONLY | O_APPEND));
    ::dup2(log.get(), 2);
  }
  Status s = CapLog(dir.path());
  ::write(2, "new line\n", 9);
  ::dup2(saved, 2);
  ::close(saved);
  ASSERT_TRUE(s) << s.error().message();
  const std::string text = ReadText(path);
  EXPECT_EQ(text.size(), (1u << 20) + 9);
  EXPECT_TRUE(text.ends_with("xnew line\n"));
}

// Tests fix the volume either by its figures or by a path standing for it.
TEST(DataVolume, FakeFiguresOrFakePath) {
  TempDir dir;
  {
    proc::ScopedEnv fake("BREVANE_FAKE_DATA_VOLUME", "100,50,40");
    EXPECT_EQ(DataVolume(), ledger::DataVolumePath());
    auto v = DataVolumeStatfs("/data");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->Path, "/data");
    EXPECT_EQ(v->Capacity, 100u);
    EXPECT_EQ(v->Free, 50u);
    EXPECT_EQ(v->Avail, 40u);
  }
  {
    proc::ScopedEnv fake("BREVANE_FAKE_DATA_VOLUME", dir.path());
    EXPECT_EQ(DataVolume(), dir.path());
    auto v = DataVolumeStatfs(DataVolume());
    ASSERT_TRUE(v);
    EXPECT_GT(v->Capacity, 0u);
    EXPECT_FALSE(DataVolumeStatfs(dir.path() + "/gone"));
  }
}

}  // namespace
}  // namespace brevane::tick
