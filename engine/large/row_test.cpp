/*
 * Checks the flag bits and byte counts that fileRow and sharedRow give their rows, with literal
 * flag values so that a changed constant is noticed.
 */
#include "large/row.h"

#include <gtest/gtest.h>

namespace brevane::large {
namespace {

TEST(Row, FlagsOfTheRowsTheScannerMakes) {
  struct Case {
    Row row;
    std::uint64_t flags;
    std::uint64_t exclusive;
  } cases[] = {
      {fileRow("f", 10, 9, 4, false), 0x000, 4},
      {fileRow("f", 10, 9, 10, true), 0x100, 10},
      {sharedRow("s", 10, 9, /*clone=*/true, false), 0x003, 0},
      {sharedRow("s", 10, 9, /*clone=*/false, false), 0x005, 0},
      {sharedRow("s", 10, 9, /*clone=*/true, true), 0x103, 0},
      {sharedRow("s", 10, 9, /*clone=*/false, true), 0x105, 0},
  };
  // Logical is 9 against an alloc of 10, so a mix-up of the two would show in the checks below.
  for (const Case& c : cases) {
    EXPECT_EQ(c.row.Flags, c.flags);
    EXPECT_EQ(c.row.Exclusive, c.exclusive);
    EXPECT_EQ(c.row.Naive, c.row.Alloc);  // always, for the scanner's rows
    EXPECT_EQ(c.row.Logical, 9u);
  }
}

}  // namespace
}  // namespace brevane::large
