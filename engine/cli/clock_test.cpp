/*
 * Checks how the clock reacts to a valid, empty, unset and malformed override, then some
 * process-wide facts and the version pattern. The clock tests set the variable through a scoped
 * FakeNow, since the environment is shared by the whole process and would otherwise leak into
 * later tests.
 */
#include "cli/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "cli/process.h"

namespace brevane::cli {
namespace {

// Sets BREVANE_FAKE_NOW for one test and restores the previous value.
class FakeNow {
 public:
  // The old value is copied into a string because setenv and unsetenv may invalidate the pointer
  // getenv returned. A null value removes the variable, while "" leaves it defined but empty,
  // which are two different cases for clock().
  explicit FakeNow(const char* value) {
    if (const char* old = std::getenv("BREVANE_FAKE_NOW")) old_ = old;
    if (value == nullptr) {
      unsetenv("BREVANE_FAKE_NOW");
    } else {
      setenv("BREVANE_FAKE_NOW", value, 1);
    }
  }
  ~FakeNow() {
    if (old_.empty()) {
      unsetenv("BREVANE_FAKE_NOW");
    } else {
      setenv("BREVANE_FAKE_NOW", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

TEST(Clock, FakeNowFixesTheTime) {
  FakeNow fake("2025-03-01T12:00:00Z");
  Result<Time> now = clock();
  ASSERT_TRUE(now);
  EXPECT_EQ(FormatRFC3339(*now), "2025-03-01T12:00:00Z");
  EXPECT_EQ(clockNow(), *now);
}

TEST(Clock, EmptyOrUnsetMeansTheRealClock) {
  for (const char* value : {static_cast<const char*>(nullptr), ""}) {
    FakeNow fake(value);
    // The real clock can't be matched exactly, so the result is bracketed between a reading taken
    // before and one taken after.
    const Time before = RealNow();
    Result<Time> now = clock();
    ASSERT_TRUE(now);
    EXPECT_GE(*now, before);
    EXPECT_LE(*now, RealNow());
  }
}

TEST(Clock, MalformedFakeNowIsAUsageError) {
  FakeNow fake("tomorrow");
  Result<Time> now = clock();
  ASSERT_FALSE(now);
  EXPECT_EQ(now.error().exit_code(), 2);
  EXPECT_TRUE(now.error().message().starts_with(
      "BREVANE_FAKE_NOW must be RFC 3339: parsing time \"tomorrow\""))
      << now.error().message();
  const Time before = RealNow();
  EXPECT_GE(clockNow(), before);  // views fall back to the real clock
}

TEST(Process, FactsFixedAtStart) {
  EXPECT_EQ(processStart(), processStart());
  EXPECT_LE(processStart(), RealNow());
  EXPECT_TRUE(systemVolumeRoles().contains("Preboot"));
  EXPECT_FALSE(systemVolumeRoles().contains("Data"));
  EXPECT_EQ(systemVolumeRoles().size(), 5u);
  EXPECT_EQ(fixtureHome, "/Users/jorvin");
}

TEST(Process, VersionPatternReadsTheBuildNumber) {
  struct Case {
    std::string text;
    std::optional<std::string> build;
  };
  // The version is one run of non-space characters, so "0.2.0-beta(x)" counts as a version. Two
  // spaces leave that run empty and a tab is not the literal space wanted before the parenthesis,
  // so both yield no build. Only whitespace may follow the closing parenthesis.
  const Case cases[] = {
      {"brevane 0.1.13 (113)", "113"},
      {"brevane 0.1.13 (113)\n", "113"},
      {"brevane 0.2.0-beta(x) (200) \t\r\n", "200"},
      {"brevane 0.1.13", std::nullopt},
      {"brevane  (113)", std::nullopt},
      {"brevane 0.1 (x)", std::nullopt},
      {"brevane 0.1 ()", std::nullopt},
      {"brevane 0.1 (12", std::nullopt},
      {"brevane 0.1 (12) extra", std::nullopt},
      {"brevane 0.1\t(12)", std::nullopt},
      {"other 0.1.13 (113)", std::nullopt},
      {" brevane 0.1.13 (113)", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchVersionPattern(c.text), c.build) << c.text;
  }
  EXPECT_EQ(versionPattern, R"(^brevane \S+ \((\d+)\)\s*$)");
}

}  // namespace
}  // namespace brevane::cli
