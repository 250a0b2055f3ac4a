/*
 * Runs LocalContainers on a made-up mount table with fake system answers, then once on the real
 * machine. In the table the block devices have a nonzero major number and the other sources lie
 * outside /dev/, so picking devices never stats the test machine and the first test gives the same
 * result everywhere.
 */
#include "ledger/local_volumes.h"

#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <map>

namespace brevane::ledger {
namespace {

// Root and home on different disks, a bind mount of a home folder, a
// tmpfs, an overlay and a loop-mounted image.
constexpr const char* kMounts =
    "21 27 0:20 / /proc rw - proc proc rw\n"
    "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
    "30 27 254:16 / /home rw - xfs /dev/vdb rw\n"
    "31 27 254:16 /u/src /srv/src rw - xfs /dev/vdb rw\n"
    "32 27 0:27 / /tmp rw - tmpfs tmpfs rw\n"
    "33 27 0:40 / /var/lib/docker/x rw - overlay overlay rw\n"
    "34 27 7:0 / /mnt/img rw - xfs /dev/loop0 rw\n";

LocalSystem Fake(std::string home) {
  LocalSystem sys;
  sys.mountinfo = kMounts;
  sys.home = std::move(home);
  // Static, so the lambda below can use it without a capture after Fake has returned. The numbers
  // must match the major:minor pairs in kMounts, or LocalContainers drops the mount.
  static const std::map<std::string, std::uint64_t> devs{
      {"/", makedev(254, 0)},        {"/home", makedev(254, 16)},
      {"/home/u", makedev(254, 16)}, {"/srv/src", makedev(254, 16)},
      {"/mnt/img", makedev(7, 0)},   {"/root", makedev(254, 0)}};
  sys.device = [](const std::string& p) -> Result<std::uint64_t> {
    auto it = devs.find(p);
    if (it == devs.end()) return Fail("stat " + p + ": no such file");
    return it->second;
  };
  sys.space = [](const std::string& p)
      -> Result<std::pair<std::uint64_t, std::uint64_t>> {
    // The loop image is the one mount whose space query fails, which must cost only its own
    // container.
    if (p == "/mnt/img") return Fail("statfs: permission denied");
    return std::pair<std::uint64_t, std::uint64_t>{1000, 400};
  };
  sys.uuid = [](const std::string& p) -> Result<std::string> {
    return "uuid-of-" + p;
  };
  return sys;
}

TEST(LocalContainers, OnePerBlockDeviceWithRoles) {
  std::vector<Container> got = LocalContainers(Fake("/home/u"));
  ASSERT_EQ(got.size(), 2u);  // the image cannot be statted: left out
  EXPECT_EQ(got[0].UUID, "uuid-of-/");
  EXPECT_EQ(got[0].Capacity, 1000u);
  EXPECT_EQ(got[0].Free, 400u);
  ASSERT_EQ(got[0].Volumes.size(), 1u);
  EXPECT_EQ(got[0].Volumes[0].Roles, std::vector<std::string>{"System"});
  // 1000 bytes of capacity minus 400 free.
  EXPECT_EQ(got[0].Volumes[0].CapacityInUse, 600u);
  EXPECT_EQ(got[1].Volumes[0].Name, "/home") << "the file system's own root";
  EXPECT_EQ(got[1].Volumes[0].Roles, std::vector<std::string>{"Data"});

  // Home on the root file system: that one is Data, and nothing is System.
  got = LocalContainers(Fake("/root"));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Volumes[0].Roles, std::vector<std::string>{"Data"});
  // The /home disk is still listed, with no role.
  EXPECT_TRUE(got[1].Volumes[0].Roles.empty());
}

TEST(LocalContainers, TheLiveSystemAnswers) {
  auto sys = LiveSystem();
  ASSERT_TRUE(sys) << sys.error().message();
  for (const Container& c : LocalContainers(*sys)) {
    // No count is asserted, since a machine may mount no block device; 36 is 32 digits plus 4
    // dashes.
    EXPECT_EQ(c.UUID.size(), 36u) << c.UUID;
    EXPECT_GE(c.Capacity, c.Free);
    ASSERT_EQ(c.Volumes.size(), 1u);
  }
  bvx::Context ctx;
  auto uuid = VolumeUUID(ctx, "/");
  ASSERT_TRUE(uuid) << uuid.error().message();
  EXPECT_EQ(uuid->size(), 36u);
}

}  // namespace
}  // namespace brevane::ledger
