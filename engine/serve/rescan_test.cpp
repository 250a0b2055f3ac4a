// The pieces of a rescan that need no child process; tests/rescan_test.cpp
// runs real ones through the binary.
#include "serve/rescan.h"

#include <gtest/gtest.h>

namespace brevane::serve {
namespace {

using V = std::vector<std::string>;

TEST(RescanArgs, InTheOrderTheScanCommandTakes) {
  EXPECT_EQ(rescanArgs(0, {}, false, "/r"),
            (V{"scan", "--progress", "--json", "--depth", "0", "--throttle",
               "none", "/r"}));
  EXPECT_EQ(rescanArgs(25, {"/h/Documents", "/h/Pictures"}, true, "/h"),
            (V{"scan", "--progress", "--json", "--depth", "0", "--throttle",
               "25", "--allow-protected", "/h/Documents", "--allow-protected",
               "/h/Pictures", "--incremental", "/h"}));
}

TEST(ErrLines, SplitsBoundsAndKeepsTheLastTen) {
  ErrLines lines;
  V got;
  auto add = [&](std::string_view l) { got.emplace_back(l); };
  lines.Feed("a\nb", add);
  lines.Feed("c\n\nd", add);
  EXPECT_EQ(got, (V{"a", "bc", ""}));
  lines.Finish(add);
  EXPECT_EQ(got.back(), "d");

  // A line beyond the bound is cut there, and the next line is whole.
  got.clear();
  const std::string huge(kMaxErrLine + 10, 'x');
  lines.Feed(huge.substr(0, 100), add);
  lines.Feed(huge.substr(100) + "\nnext\n", add);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].size(), kMaxErrLine);
  EXPECT_EQ(got[1], "next");

  KeptLines kept;
  for (int i = 0; i < 25; ++i) kept.Add("line " + std::to_string(i));
  EXPECT_EQ(kept.Joined(),
            "line 15\nline 16\nline 17\nline 18\nline 19\nline 20\nline "
            "21\nline 22\nline 23\nline 24");
}

}  // namespace
}  // namespace brevane::serve
