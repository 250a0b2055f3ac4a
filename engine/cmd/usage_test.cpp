// The report commands refuse what they do not take before reading the
// store: exit status 2 and the command's own words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmd/brief.h"
#include "cmd/status.h"

namespace brevane::cmd {
namespace {

TEST(Usage, UnexpectedArgumentsAndBadFlagsExitTwo) {
  using Args = std::vector<std::string>;
  const struct {
    Status (*run)(cmd::Args);
    Args args;
    const char* message;  // empty: the flag parser's own
  } cases[] = {
      {runBrief, {"extra"}, "brief: no arguments expected"},
      {runBrief,
       {"--base", "3x"},
       "bad base \"3x\" (1h, 24h, 7d or a duration)"},
      {runBrief, {"--nope"}, ""},
      {runStatus, {"extra"}, "status: no arguments expected"},
      {runStatus, {"--nope"}, ""},
  };
  for (const auto& c : cases) {
    Status st = c.run(c.args);
    ASSERT_FALSE(st) << c.args[0];
    EXPECT_EQ(st.error().exit_code(), 2) << c.args[0];
    if (*c.message != '\0') {
      EXPECT_EQ(st.error().message(), c.message);
    }
  }
}

}  // namespace
}  // namespace brevane::cmd
