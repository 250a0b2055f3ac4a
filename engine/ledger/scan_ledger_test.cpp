#include "ledger/scan_ledger.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli/json.h"
#include "store/test_index.h"

namespace brevane::ledger {
namespace {

using store::testing::TempDir;

TEST(StatfsTest, MountAndSpace) {
  auto root = Statfs("/");
  ASSERT_TRUE(root) << root.error().message();
  EXPECT_EQ(root->Path, "/");
  EXPECT_EQ(root->Mount, "/");
  EXPECT_FALSE(root->FSType.empty());
  EXPECT_GE(root->Capacity, root->Free);
  EXPECT_GE(root->Free, root->Avail);

  TempDir tmp;
  auto inside = Statfs(tmp.path());
  ASSERT_TRUE(inside) << inside.error().message();
  EXPECT_TRUE(tmp.path().starts_with(inside->Mount)) << inside->Mount;
  EXPECT_NE(inside->Mount, tmp.path());

  auto missing = Statfs(tmp.path() + "/missing");
  ASSERT_FALSE(missing);
  // Statfs calls statvfs before stat, so a missing path is reported with the statfs prefix.
  EXPECT_EQ(missing.error().message(),
            "statfs " + tmp.path() + "/missing: no such file or directory");
}

TEST(ForScanTest, SubtreeOfAVolume) {
  TempDir tmp;
  bvx::Context ctx;
  auto vol = Statfs(tmp.path());
  ASSERT_TRUE(vol);
  ScanLedger l = forScan(ctx, tmp.path(), 100, VolumeUUID, Diskutil);
  EXPECT_FALSE(l.Available);
  EXPECT_EQ(l.Reason, "subtree scan: " + tmp.path() + " is inside volume " +
                          vol->Mount + "; attribution covers only part of it");
  EXPECT_NE(l.At, cli::Time{});

  // Null lookups are enough here: the path fails at statfs, before either would be needed.
  ScanLedger gone = forScan(ctx, tmp.path() + "/gone", 1, nullptr, nullptr);
  EXPECT_FALSE(gone.Available);
  EXPECT_EQ(gone.Reason,
            "statfs " + tmp.path() + "/gone: no such file or directory");
}

TEST(ForScanTest, MountPointWithoutDiskutil) {
  TempDir tmp;
  auto vol = Statfs(tmp.path());
  ASSERT_TRUE(vol);
  bvx::Context ctx;
  // The real thing: diskutil is not asked on a file system that is not
  // APFS, and fails where it does not exist.
  ScanLedger l = forScan(ctx, vol->Mount, 4096, VolumeUUID, Diskutil);
  ASSERT_TRUE(l.Available) << l.Reason;
  EXPECT_EQ(l.Source, "statfs (blocks - free)");
  EXPECT_EQ(l.Equation.Attributed, 4096u);
  // The expected value is built from the ledger's own Consumed, because the real volume can change
  // between two calls. The cast comes before the subtraction: in unsigned arithmetic a Consumed
  // below 4096 would wrap.
  EXPECT_EQ(l.Equation.Residual,
            static_cast<std::int64_t>(l.Equation.Consumed) - 4096);
}

// A stand-in volume for the rest of the cases.
StatfsFn FakeStatfs(std::string mount, std::string type) {
  return [=](const std::string& path) -> Result<Volume> {
    Volume v;
    v.Path = path;
    v.Mount = mount;
    v.FSType = type;
    // Consumption by statfs is 1000 - 300 = 700. Avail differs from Free so that using it by
    // mistake would give 800 and fail the cases.
    v.Capacity = 1000;
    v.Free = 300;
    v.Avail = 200;
    return v;
  };
}

TEST(ForScanTest, ConsumedSource) {
  const std::string data_uuid = "9E8F7A6B-2222-4D3C-9B1A-BBBBBBBBBBBB";
  int uuid_calls = 0;
  VolumeUUIDFn uuid_ok = [&](const bvx::Context&, const std::string& path) {
    ++uuid_calls;
    // This must hold for the uncleaned root too, so forScan has to hand over the tidy path and not
    // the text it was given.
    EXPECT_EQ(path, "/System/Volumes/Data");
    return Result<std::string>(data_uuid);
  };
  VolumeUUIDFn uuid_fails = [&](const bvx::Context&, const std::string&) {
    ++uuid_calls;
    return Result<std::string>(Fail("no diskutil"));
  };
  // The matching volume sits in the second container, so a search that stopped at the first would
  // miss it. The sizes 5 and 650 differ so that a wrong match shows in Consumed.
  const std::vector<Container> listed{
      {"C1", 0, 0, {{"OTHER", "System", {"System"}, 5}}},
      {"C2", 0, 0, {{data_uuid, "Data", {"Data"}, 650}}}};
  ContainersFn list_ok = [&](const bvx::Context&) {
    return Result<std::vector<Container>>(listed);
  };
  // The listing succeeds but lacks the UUID, which must lead to the statfs figure and not to a
  // consumption of zero.
  ContainersFn list_other = [&](const bvx::Context&) {
    return Result<std::vector<Container>>(std::vector<Container>{listed[0]});
  };
  ContainersFn list_fails = [&](const bvx::Context&) {
    return Result<std::vector<Container>>(Fail("boom"));
  };

  struct Case {
    std::string name, root, type;
    VolumeUUIDFn uuid;
    ContainersFn containers;
    std::uint64_t attributed;
    std::string source;
    std::uint64_t consumed;
    // Consumed minus attributed, signed because a scan can attribute more than the volume reports:
    // 650 - 600 = 50, but 700 - 900 = -200.
    std::int64_t residual;
  } cases[] = {
      {"apfs listed", "/System/Volumes/Data", "apfs", uuid_ok, list_ok, 600,
       kSourceDiskutil, 650, 50},
      {"root not clean", "/System/Volumes//Data/.", "apfs", uuid_ok, list_ok,
       600, kSourceDiskutil, 650, 50},
      {"uuid fails", "/System/Volumes/Data", "apfs", uuid_fails, list_ok, 600,
       kSourceStatfs, 700, 100},
      {"containers fail", "/System/Volumes/Data", "apfs", uuid_ok, list_fails,
       600, kSourceStatfs, 700, 100},
      {"volume not listed", "/System/Volumes/Data", "apfs", uuid_ok, list_other,
       600, kSourceStatfs, 700, 100},
      {"not apfs", "/System/Volumes/Data", "xfs", uuid_ok, list_ok, 900,
       kSourceStatfs, 700, -200},
  };
  bvx::Context ctx;
  for (const Case& c : cases) {
    ScanLedger l = forScan(ctx, c.root, c.attributed, c.uuid, c.containers,
                           FakeStatfs("/System/Volumes/Data", c.type));
    EXPECT_TRUE(l.Available) << c.name << ": " << l.Reason;
    EXPECT_EQ(l.Source, c.source) << c.name;
    EXPECT_EQ(l.Equation.Consumed, c.consumed) << c.name;
    EXPECT_EQ(l.Equation.Attributed, c.attributed) << c.name;
    EXPECT_EQ(l.Equation.Residual, c.residual) << c.name;
  }
  // The table cases raised the counter, so it starts again from zero here.
  uuid_calls = 0;
  (void)forScan(ctx, "/x", 0, uuid_ok, list_ok, FakeStatfs("/x", "ext4"));
  EXPECT_EQ(uuid_calls, 0);  // diskutil is only asked about APFS
}

TEST(ForScanTest, JSONFieldNames) {
  ScanLedger l;
  l.Available = true;
  l.Source = kSourceStatfs;
  l.At = cli::Time{} + std::chrono::seconds(1'700'000'000);
  l.Equation = {10, 20, -10};
  // ordered_json keeps insertion order, so the two text checks also fix the order of the keys.
  // They leave the time of day between them unchecked.
  nlohmann::ordered_json j = l;
  const std::string text = cli::DumpJSON(j);
  EXPECT_TRUE(text.starts_with(
      R"j({"Available":true,"Reason":"","Source":"statfs (blocks - free)","At":"2023-11-14T)j"))
      << text;
  EXPECT_TRUE(text.ends_with(
      R"("Equation":{"Consumed":10,"Attributed":20,"Residual":-10}})"))
      << text;
}

}  // namespace
}  // namespace brevane::ledger
