/*
 * Runs tables of core counts and kernel CPU lists through the functions behind the worker default;
 * the machine's own answer can only be held to the range 2 to 16.
 */
#include "scan/workers.h"

#include <gtest/gtest.h>

namespace brevane::scan {
namespace {

TEST(DefaultWorkersTest, PerformanceCoresFirstClampedTo2Through16) {
  struct Case {
    int perf, logical, want;
  } cases[] = {
      {8, 12, 8},  {0, 12, 12},  {0, 1, 2},  {1, 32, 2},
      {0, 64, 16}, {24, 32, 16}, {-1, 6, 6}, {0, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultWorkersFrom(c.perf, c.logical), c.want)
        << c.perf << "/" << c.logical;
  }
  int n = DefaultWorkers();
  EXPECT_GE(n, 2);
  EXPECT_LE(n, 16);
}

TEST(DefaultWorkersTest, CountsKernelCPULists) {
  // A malformed list counts as 0 as a whole: "0,,1" gives 0, not 2.
  struct Case {
    const char* list;
    int want;
  } cases[] = {
      {"0-15\n", 16}, {"0-7,16-23\n", 16}, {"3", 1}, {"0,2,4", 3},
      {"", 0},        {"\n", 0},           {"x", 0}, {"7-3", 0},
      {"0-", 0},      {"0,,1", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CountCPUList(c.list), c.want) << c.list;
}

}  // namespace
}  // namespace brevane::scan
