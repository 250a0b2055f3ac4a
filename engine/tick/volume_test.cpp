#include "tick/volume.h"

#include <gtest/gtest.h>

#include <map>

#include "files/temp_dir_for_test.h"

namespace brevane::tick {
namespace {

using files::testing::ReadText;
using files::testing::TempDir;
using files::testing::WriteText;
using std::chrono::hours;
using std::chrono::minutes;

const cli::Time kVolumeNow{std::chrono::seconds(1'700'000'000)};

// Probes that answer from fields the test sets, counting calls.
struct FakeProbes {
  Result<std::string> uuid = std::string("u-1");
  Result<std::string> meminfo = std::string(
      "MemTotal: 100 kB\nSwapTotal:     2048 kB\nSwapFree:     1024 kB\n");
  Result<std::string> go =
      std::unexpected(Error("go: executable file not found in PATH"));
  std::map<std::string, std::string> env;
  int containers_calls = 0;

  Probes Get() {
    Probes p;
    p.containers = [this]() -> Result<std::vector<ledger::Container>> {
      ++containers_calls;
      ledger::Container c{"c-1", 1000, 400, {{"u-1", "Data", {"Data"}, 600}}};
      return std::vector<ledger::Container>{c};
    };
    p.data_uuid = [this] { return uuid; };
    p.meminfo = [this] { return meminfo; };
    p.run = [this](const proc::RunSpec&) -> Result<proc::RunResult> {
      if (!go) return std::unexpected(go.error());
      proc::RunResult r;
      r.exited = true;
      r.out = *go;
      return r;
    };
    p.getenv = [this](const char* n) {
      auto it = env.find(n);
      return it == env.end() ? std::string() : it->second;
    };
    p.home = "/home/ann";
    return p;
  }
};

TEST(ParseSwapUsed, FromMeminfo) {
  EXPECT_EQ(*ParseSwapUsed("SwapTotal: 3 kB\nSwapFree: 1 kB\n"), 2048u);
  EXPECT_FALSE(ParseSwapUsed("MemTotal: 3 kB\n"));
}

TEST(CollectVolume, FactsAndTheLedgerSample) {
  FakeProbes f;
  f.env["GOPATH"] = "/g1:/g2";
  const VolumeCache c = CollectVolume(kVolumeNow, f.Get(), {});
  EXPECT_EQ(c.data_uuid.value, "u-1");
  EXPECT_EQ(c.swap_used.value, 1024u * 1024u);
  // No local snapshots here: no value, with the reason, never a count of 0.
  EXPECT_TRUE(c.snapshots.value.is_null());
  EXPECT_FALSE(c.snapshots.reason.empty());
  EXPECT_EQ(c.go_env.error, "go: executable file not found in PATH");
  EXPECT_EQ(c.gomodcache.value, "/g1/pkg/mod");
  EXPECT_EQ(c.gomodcache.source, "environment GOPATH/pkg/mod");
  EXPECT_EQ(c.gocache.value, "/home/ann/.cache/go-build");
  EXPECT_EQ(c.purgeable.reason, "not implemented");

  auto s = LedgerSampleOf(c, kVolumeNow);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ(s->CapacityInUse, 600u);
  EXPECT_EQ(s->ContainerFree, 400u);
  EXPECT_EQ(s->Snapshots, forecast::kUnknown);
  EXPECT_EQ(s->SwapUsed, 1024u * 1024u);
  // An hour later nothing is fresh.
  auto stale = LedgerSampleOf(c, kVolumeNow + hours(1));
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error().message(), "no fresh ledger observations");

  // Round trip through the file form.
  auto back = DecodeVolume(EncodeVolume(c));
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(EncodeVolume(*back), EncodeVolume(c));
}

TEST(CollectVolume, FailingFactsKeepTheirValueAndWaitToRetry) {
  FakeProbes f;
  const VolumeCache first = CollectVolume(kVolumeNow, f.Get(), {});
  f.uuid = std::unexpected(Error("blkid: timed out"));
  const VolumeCache second =
      CollectVolume(kVolumeNow + hours(1), f.Get(), first);
  EXPECT_EQ(second.data_uuid.value, "u-1");
  EXPECT_EQ(second.data_uuid.at, kVolumeNow);
  EXPECT_EQ(second.data_uuid.error, "blkid: timed out");
  EXPECT_EQ(second.data_uuid.last_attempt, kVolumeNow + hours(1));
  // Retried after 15 minutes; a missing program after an hour.
  EXPECT_FALSE(
      FactDue(second.data_uuid, hours(1), kVolumeNow + hours(1) + minutes(14)));
  EXPECT_TRUE(
      FactDue(second.data_uuid, hours(1), kVolumeNow + hours(1) + minutes(15)));
  EXPECT_FALSE(FactDue(first.go_env, hours(1), kVolumeNow + minutes(59)));
  EXPECT_TRUE(FactDue(first.go_env, hours(1), kVolumeNow + hours(1)));
  // The apfs fact makes a refresh due every 4 minutes.
  EXPECT_FALSE(VolumeRefreshDue(kVolumeNow + minutes(3), false, first));
  EXPECT_TRUE(VolumeRefreshDue(kVolumeNow + minutes(4), false, first));
}

// One tick with the clock an hour ahead dated every fact in the future.
// Back at the right time they are due at once, not in an hour, and none
// counts as fresh.
TEST(CollectVolume, FactsDatedAheadOfNowAreDueAndNotFresh) {
  FakeProbes f;
  const cli::Time ahead = kVolumeNow + hours(1);
  const VolumeCache c = CollectVolume(ahead, f.Get(), {});
  for (const Fact* fact : {&c.apfs, &c.data_uuid, &c.swap_used, &c.go_env}) {
    EXPECT_TRUE(FactDue(*fact, hours(1), kVolumeNow)) << fact->source;
    EXPECT_FALSE(FreshFact(*fact, kVolumeNow)) << fact->source;
  }
  EXPECT_TRUE(VolumeRefreshDue(kVolumeNow, false, c));
  const VolumeCache again = CollectVolume(kVolumeNow, f.Get(), c);
  EXPECT_EQ(again.apfs.at, kVolumeNow);
  EXPECT_EQ(again.data_uuid.at, kVolumeNow);
  EXPECT_EQ(f.containers_calls, 2);
}

TEST(RefreshVolume, ADamagedFileIsReplacedNotFatal) {
  TempDir dir;
  FakeProbes f;
  for (const char* bad : {"{not json", "[]", "{\"apfs\": 3}"}) {
    WriteText(dir.path() + "/volume.json", bad);
    EXPECT_FALSE(ReadVolume(dir.path()));
    auto r = RefreshVolume(dir.path(), kVolumeNow, f.Get());
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_FALSE(r->replaced.empty()) << bad;
    auto again = ReadVolume(dir.path());
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->data_uuid.value, "u-1");
  }
  // A missing file is no damage.
  std::filesystem::remove(dir.path() + "/volume.json");
  auto r = RefreshVolume(dir.path(), kVolumeNow, f.Get());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->replaced.empty());
  EXPECT_TRUE(ReadText(dir.path() + "/volume.json").ends_with("}\n"));
}

}  // namespace
}  // namespace brevane::tick
