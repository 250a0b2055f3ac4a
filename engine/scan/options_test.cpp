/*
 * Checks that defaults replace only unset or out-of-range options, that heap settings come back
 * after the restore call, and that the spill folder follows the environment. The last two tests
 * change process-wide state, the heap settings and TMPDIR, and put it back before they end.
 */
#include "scan/options.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "scan/heap.h"

namespace brevane::scan {
namespace {

using std::chrono::seconds;

TEST(OptionsTest, DefaultsFillUnsetValues) {
  Options o;
  o.defaults();
  // 450 MiB is 450 * 1,048,576 bytes.
  EXPECT_EQ(o.MemLimit, 471859200);
  EXPECT_EQ(o.GCPercent, 25);
  EXPECT_EQ(o.LargeFileFloor, 1048576u);
  EXPECT_EQ(o.LargeDivisor, 1000u);
  EXPECT_EQ(o.FileCoveragePct, 90);
  EXPECT_EQ(o.CandidateSpillCap, 268435456);
  EXPECT_EQ(o.DirTimeout, seconds(60));
  EXPECT_EQ(o.StallTimeout, seconds(300));
  EXPECT_EQ(o.MaxAbandoned, 16);
  EXPECT_EQ(o.stallGrace, seconds(30));
  // Not in the list: left for Scan.
  EXPECT_EQ(o.Workers, 0);
  EXPECT_EQ(o.BufSize, 0);
  EXPECT_EQ(o.stagingBytes, 0);
}

TEST(OptionsTest, DefaultsKeepSetValuesAndFixOutOfRangeOnes) {
  Options o;
  o.MemLimit = -5;
  o.GCPercent = 50;
  o.FileCoveragePct = 101;
  o.DirTimeout = seconds(-1);
  o.StallTimeout = seconds(9);
  o.MaxAbandoned = 3;
  o.defaults();
  EXPECT_EQ(o.MemLimit, 471859200);
  EXPECT_EQ(o.GCPercent, 50);
  EXPECT_EQ(o.FileCoveragePct, 90);
  EXPECT_EQ(o.DirTimeout, seconds(60));
  EXPECT_EQ(o.StallTimeout, seconds(9));
  EXPECT_EQ(o.MaxAbandoned, 3);
  Options full;
  // The upper bound itself is in range, unlike the 101 above.
  full.FileCoveragePct = 100;
  full.defaults();
  EXPECT_EQ(full.FileCoveragePct, 100);
}

TEST(OptionsTest, MemorySettingsAreRestored) {
  HeapSettings before = CurrentHeapSettings();
  Options o;
  o.defaults();
  auto restore = o.memorySettings();
  EXPECT_EQ(CurrentHeapSettings().SoftLimit, o.MemLimit);
  EXPECT_EQ(CurrentHeapSettings().ReclaimPercent, 25);
  // EXPECT failures do not end the test, so this runs even when a check above fails.
  restore();
  EXPECT_EQ(CurrentHeapSettings().SoftLimit, before.SoftLimit);
  EXPECT_EQ(CurrentHeapSettings().ReclaimPercent, before.ReclaimPercent);
}

TEST(OptionsTest, SpillDirFollowsTMPDIR) {
  const char* old = getenv("TMPDIR");
  // Copied before the first setenv, which may invalidate the pointer getenv returned.
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(DefaultSpillDir(), "/var/tmp");
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(DefaultSpillDir(), "/tmp");
  unsetenv("TMPDIR");
  EXPECT_EQ(DefaultSpillDir(), "/tmp");
  // With no earlier value, the unsetenv above already left TMPDIR as it was.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace brevane::scan
