#include "scan/writemark.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <regex>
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

// One test: the sampler starts at most once per process, so the silent
// case must come before the first enabled mark.
TEST(MarkWritesTest, SilentWithoutVariableThenOneLinePerPhase) {
  unsetenv("BREVANE_DEBUG_WRITES");
  EXPECT_EQ(Capture("walk"), "");
  setenv("BREVANE_DEBUG_WRITES", "", 1);
  EXPECT_EQ(Capture("walk"), "");
  EXPECT_FALSE(WriteSamplerStarted());

  setenv("BREVANE_DEBUG_WRITES", "1", 1);
  std::string line = Capture("resolve");
  EXPECT_TRUE(WriteSamplerStarted());
  EXPECT_TRUE(std::regex_match(
      line, std::regex("brevane: writes resolve        logical [0-9]+ physical "
                       "[0-9]+ heap live [0-9]+ MB peak [0-9]+ MB maxrss "
                       "[0-9]+ MB\n")))
      << line;
  unsetenv("BREVANE_DEBUG_WRITES");
}

TEST(MarkWritesTest, FormatsWholeMegabytes) {
  EXPECT_EQ(FormatWrites("bvx-rows", 10, 20, 3 << 20, (5 << 20) - 1, 1 << 30),
            "brevane: writes bvx-rows       logical 10 physical 20 heap live "
            "3 MB peak 4 MB maxrss 1024 MB\n");
  EXPECT_EQ(FormatWrites("a-phase-longer-than-14", 0, 0, 0, 0, 0),
            "brevane: writes a-phase-longer-than-14 logical 0 physical 0 heap "
            "live 0 MB peak 0 MB maxrss 0 MB\n");
}

}  // namespace
}  // namespace brevane::scan
