/*
 * Checks how throttle text becomes a level and what that level does to a scan's Options. Two
 * tables feed ParseThrottle accepted and refused spellings and compare the level or the exact
 * error message. The other tests run applyThrottle on fresh Options and read the fields back,
 * first with fixed workers and CPUs, then with both left unset so that the machine decides.
 */
#include "scan/throttle.h"

#include <gtest/gtest.h>

#include "scan/pacer.h"
#include "scan/workers.h"

namespace brevane::scan {
namespace {

TEST(ParseThrottleTest, AcceptsLevelsAndNone) {
  struct Case {
    const char* text;
    int level;
  } cases[] = {
      {"10", 10},    {"25", 25},     {"50", 50},  {"75", 75},   {"10%", 10},
      {" 25% ", 25}, {"\t75\n", 75}, {"none", 0}, {"none%", 0}, {" none ", 0},
  };
  for (const Case& c : cases) {
    Result<int> r = ParseThrottle(c.text);
    ASSERT_TRUE(r) << c.text << ": " << r.error().message();
    EXPECT_EQ(*r, c.level) << c.text;
  }
}

// Only one trailing percent sign is dropped, so "25%%" is refused and quoted as "25%", while "%"
// leaves an empty quote. Case matters, and no limit must be spelled none, not 0.
TEST(ParseThrottleTest, RejectsOtherTextQuotingItWithoutPercent) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"30", R"(throttle "30": 10, 25, 50, 75 or none)"},
      {"", R"(throttle "": 10, 25, 50, 75 or none)"},
      {"  ", R"(throttle "": 10, 25, 50, 75 or none)"},
      {"25%%", R"(throttle "25%": 10, 25, 50, 75 or none)"},
      {" 0% ", R"(throttle "0": 10, 25, 50, 75 or none)"},
      {"100", R"(throttle "100": 10, 25, 50, 75 or none)"},
      {"None", R"(throttle "None": 10, 25, 50, 75 or none)"},
      {"-25", R"(throttle "-25": 10, 25, 50, 75 or none)"},
      {"%", R"(throttle "": 10, 25, 50, 75 or none)"},
      {"2 5", R"(throttle "2 5": 10, 25, 50, 75 or none)"},
      {"a\"b", R"(throttle "a\"b": 10, 25, 50, 75 or none)"},
  };
  for (const Case& c : cases) {
    Result<int> r = ParseThrottle(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message(), c.message);
  }
}

// Ten workers at 25 % give (250 + 99) / 100 = 3, and 8 CPUs at 25 % give 2 cores. The CPU budget
// does not depend on the workers: one worker at 10 % still gets 0.8.
TEST(ThrottleTest, EffectOnAScan) {
  struct Case {
    int workers, level;
    int want_workers, want_qos, want_io;
    double want_cores;  // with 8 CPUs; 0: no pacer
  } cases[] = {
      {10, 0, 10, bridge::kQoSBackground, 0, 0},  // the caller's QoS stays
      {10, 25, 3, bridge::kQoSUtility, bridge::kIOPolicyThrottle, 2},
      {10, 10, 1, bridge::kQoSUtility, bridge::kIOPolicyThrottle, 0.8},
      {10, 75, 8, bridge::kQoSUtility, bridge::kIOPolicyUtility, 6},
      {1, 10, 1, bridge::kQoSUtility, bridge::kIOPolicyThrottle, 0.8},
      {16, 50, 8, bridge::kQoSUtility, bridge::kIOPolicyUtility, 4},
      {2, 25, 1, bridge::kQoSUtility, bridge::kIOPolicyThrottle, 2},
  };
  for (const Case& c : cases) {
    Options opt;
    opt.Workers = c.workers;
    opt.Throttle = c.level;
    // Differs from utility, so the rows show both that level 0 keeps it and that the other levels
    // replace it.
    opt.QoS = bridge::kQoSBackground;
    opt.cpus = 8;
    applyThrottle(opt);
    SCOPED_TRACE(::testing::Message() << c.workers << " at " << c.level);
    EXPECT_EQ(opt.Workers, c.want_workers);
    EXPECT_EQ(opt.QoS, c.want_qos);
    EXPECT_EQ(opt.ioPolicy, c.want_io);
    if (c.want_cores == 0) {
      EXPECT_EQ(opt.pace, nullptr);
    } else {
      ASSERT_NE(opt.pace, nullptr);
      EXPECT_DOUBLE_EQ(opt.pace->cores, c.want_cores);
    }
  }
}

TEST(ThrottleTest, UnsetWorkersBecomeDefaultBeforeTheThrottle) {
  Options opt;
  opt.Throttle = 50;
  applyThrottle(opt);
  // The expected count goes through the same functions because it depends on the machine.
  EXPECT_EQ(opt.Workers, ThrottledWorkers(DefaultWorkers(), 50));
  ASSERT_NE(opt.pace, nullptr);  // cpus 0: the machine's logical CPUs
  EXPECT_GT(opt.pace->cores, 0);
}

}  // namespace
}  // namespace brevane::scan
