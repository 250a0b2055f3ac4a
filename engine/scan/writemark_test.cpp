/*
 * Checks what a mark prints by sending it to a temporary file and reading it back, and checks the
 * line format by calling the formatter with fixed numbers. The environment variable belongs to the
 * whole process, so the first test sets each case itself and unsets it at the end.
 */
#include "scan/writemark.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

namespace brevane::scan {
namespace {

std::string Capture(std::string_view phase) {
  std::FILE* f = std::tmpfile();
  MarkWritesTo(f, phase);
  std::rewind(f);
  std::string out;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  std::fclose(f);
  return out;
}

// The sampler starts at most once per process, so a silent mark is known
// to start none only while none has started yet (the first run of the
// test in a process).
TEST(MarkWritesTest, SilentWithoutVariableThenOneLinePerPhase) {
  const bool started_before = WriteSamplerStarted();
  unsetenv("BREVANE_DEBUG_WRITES");
  EXPECT_EQ(Capture("walk"), "");
  setenv("BREVANE_DEBUG_WRITES", "", 1);
  EXPECT_EQ(Capture("walk"), "");
  EXPECT_EQ(WriteSamplerStarted(), started_before);

  setenv("BREVANE_DEBUG_WRITES", "1", 1);
  std::string line = Capture("resolve");
  EXPECT_TRUE(WriteSamplerStarted());
  // The 7 letters of the phase are padded to 14 and one blank follows, which makes 8 blanks before
  // the next word.
  const std::string prefix = "brevane: writes resolve        logical ";
  ASSERT_TRUE(line.starts_with(prefix)) << line;
  unsigned long long logical, physical, live, peak, rss;
  char tail[8] = {};
  // sscanf counts conversions, not literal text, so the B is read as a string: a wrong last unit
  // then shows in tail.
  EXPECT_EQ(std::sscanf(line.c_str() + prefix.size(),
                        "%llu physical %llu heap live %llu MB peak %llu MB "
                        "maxrss %llu M%7s",
                        &logical, &physical, &live, &peak, &rss, tail),
            6)
      << line;
  EXPECT_STREQ(tail, "B");
  EXPECT_TRUE(line.ends_with(" MB\n")) << line;
  EXPECT_GE(peak, live);
  unsetenv("BREVANE_DEBUG_WRITES");
}

TEST(MarkWritesTest, FormatsWholeMegabytes) {
  // One byte short of 5 MB prints as 4, since the division drops the remainder.
  EXPECT_EQ(FormatWrites("bvx-rows", 10, 20, 3 << 20, (5 << 20) - 1, 1 << 30),
            "brevane: writes bvx-rows       logical 10 physical 20 heap live "
            "3 MB peak 4 MB maxrss 1024 MB\n");
  EXPECT_EQ(FormatWrites("a-phase-longer-than-14", 0, 0, 0, 0, 0),
            "brevane: writes a-phase-longer-than-14 logical 0 physical 0 heap "
            "live 0 MB peak 0 MB maxrss 0 MB\n");
}

}  // namespace
}  // namespace brevane::scan
