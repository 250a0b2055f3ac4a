/*
 * Tests three parts of the recorder without watching a file system: how Batch merges and drops
 * changes, how mount points are read from mountinfo text, and what the generated systemd units
 * contain. The inputs are literals and the results are compared in memory, so no privileges or
 * running service are needed.
 */
#include "recorder/batch.h"

#include <gtest/gtest.h>

#include "recorder/mounts.h"
#include "recorder/unit.h"

namespace brevane::recorder {
namespace {

using bridge::JournalEntry;

TEST(Batch, CoalescesPerFolderAndDevice) {
  Batch b;
  b.Add(1, "/r/b", 0);
  b.Add(1, "/r/a", 0);
  b.Add(1, "/r/b", bridge::kEventMustScanSubDirs);
  // The later 0 must not clear the flag set just before, since flags are OR-ed.
  b.Add(1, "/r/b", 0);
  b.Add(2, "/s", bridge::kEventRootChanged);
  // Five calls leave three records: two folders on device 1 and one on device 2.
  EXPECT_EQ(b.size(), 3u);
  auto got = b.Take();
  EXPECT_TRUE(b.empty());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1], (std::vector<JournalEntry>{
                        {"/r/a", 0}, {"/r/b", bridge::kEventMustScanSubDirs}}));
  EXPECT_EQ(got[2],
            (std::vector<JournalEntry>{{"/s", bridge::kEventRootChanged}}));
}

TEST(Batch, TooManyFoldersBecomeOneDrop) {
  Batch b;
  // The bound is inclusive, so this adds 100,001 distinct folders, one past the limit.
  for (std::size_t i = 0; i <= Batch::kMaxFolders; ++i) {
    b.Add(7, "/r/" + std::to_string(i), 0);
  }
  b.Add(7, "/r/late", 0);  // nothing more is kept after the drop
  b.Add(8, "/other", 0);
  auto got = b.Take();
  EXPECT_EQ(got[7],
            (std::vector<JournalEntry>{{"/", bridge::kEventKernelDropped}}));
  // Device 8 keeps its own entry: a drop on one device leaves the others alone.
  EXPECT_EQ(got[8].size(), 1u);
}

TEST(Mounts, ParsesAndUnescapesMountPoints) {
  // The fifth field is the mount point, with special characters as octal escapes: \040 is a space
  // and \134 a backslash. The last line has too few fields and must add nothing.
  const std::string info =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "40 22 0:35 / /mnt/with\\040space rw - tmpfs tmpfs rw\n"
      "41 22 0:36 /sub /srv/back\\134slash rw - tmpfs tmpfs rw\n"
      "garbage\n";
  EXPECT_EQ(
      ParseMountPoints(info),
      (std::set<std::string>{"/", "/mnt/with space", "/srv/back\\slash"}));
}

TEST(Unit, UserAndSystemUnits) {
  const std::string user =
      UnitText("/opt/b r/brevane-recorder", false, "").value();
  EXPECT_NE(user.find("ExecStart=\"/opt/b r/brevane-recorder\"\n"),
            std::string::npos);
  EXPECT_NE(user.find("Restart=on-failure\n"), std::string::npos);
  EXPECT_NE(user.find("WantedBy=default.target\n"), std::string::npos);
  EXPECT_EQ(user.find("Environment="), std::string::npos);
  // systemd expands % specifiers in unit files, so a literal % in the path has to come out
  // doubled.
  const std::string sys = UnitText("/usr/bin/brevane-recorder", true,
                                   "/home/u/.local/share/brevane%x")
                              .value();
  EXPECT_NE(sys.find("Environment=\"BREVANE_HOME=/home/u/.local/share/"
                     "brevane%%x\"\n"),
            std::string::npos);
  EXPECT_NE(sys.find("WantedBy=multi-user.target\n"), std::string::npos);
  EXPECT_EQ(sys.find("User="), std::string::npos);  // root's own store
  const std::string owned =
      UnitText("/usr/bin/brevane-recorder", true, "/home/u/s", "u").value();
  EXPECT_NE(owned.find("User=u\nAmbientCapabilities=CAP_SYS_ADMIN "
                       "CAP_DAC_READ_SEARCH\nCapabilityBoundingSet="
                       "CAP_SYS_ADMIN CAP_DAC_READ_SEARCH\n"),
            std::string::npos)
      << owned;
}

}  // namespace
}  // namespace brevane::recorder
