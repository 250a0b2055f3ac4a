/*
 * Exercises the duration formatter and parser against tables of text and nanosecond counts, both
 * at ordinary values and at the ends of the signed 64-bit range. A last test joins the two and
 * expects formatted text to parse back to the same count.
 */
#include "cli/duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::cli {
namespace {

using std::chrono::nanoseconds;

TEST(FormatDuration, CompactForm) {
  struct Case {
    std::int64_t ns;
    std::string text;
  };
  // The table covers each unit branch, fractions with inner zeros, and zero minutes and seconds
  // that must still be written. The two limits differ by one in magnitude, so they end in 807 and
  // 808; the minimum also proves that negation does not overflow.
  const Case cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {1500, "1.5\u00b5s"},
      {345'000'000, "345ms"},
      {1'000'000'001, "1.000000001s"},
      {12'345'000'000, "12.345s"},
      {60'000'000'000, "1m0s"},
      {150'000'000'000, "2m30s"},
      {3'600'000'000'000, "1h0m0s"},
      {5'400'000'000'000, "1h30m0s"},
      {-150'000'000'000, "-2m30s"},
      {-1500, "-1.5\u00b5s"},
      {std::numeric_limits<std::int64_t>::max(), "2562047h47m16.854775807s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatDuration(nanoseconds(c.ns)), c.text) << c.ns;
  }
}

TEST(ParseDuration, ReadsUnitsAndCompounds) {
  struct Case {
    std::string text;
    std::int64_t ns;
  };
  // The accepted forms include some the formatter doesn't produce: a bare "0", a plus sign, a
  // missing digit on one side of the point, and three spellings of microseconds.
  const Case cases[] = {
      {"0", 0},
      {"24h", 86'400'000'000'000},
      {"1h30m", 5'400'000'000'000},
      {"1.5s", 1'500'000'000},
      {".5s", 500'000'000},
      {"2.s", 2'000'000'000},
      {"-2m", -120'000'000'000},
      {"+3ms", 3'000'000},
      {"10us", 10'000},
      {"10\u00b5s", 10'000},
      {"10\u03bcs", 10'000},
      {"7ns", 7},
      {"1h0m0s", 3'600'000'000'000},
      {"1.000000001s", 1'000'000'001},
      {"1.5h", 5'400'000'000'000},
      {"9223372036854775807ns", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808ns", std::numeric_limits<std::int64_t>::min()},
  };
  for (const Case& c : cases) {
    Result<nanoseconds> d = ParseDuration(c.text);
    ASSERT_TRUE(d) << c.text << ": " << d.error().message();
    EXPECT_EQ(d->count(), c.ns) << c.text;
  }
}

TEST(ParseDuration, RejectsMalformedText) {
  struct Case {
    std::string text;
    std::string message;
  };
  // The message depends on the step that fails. "1" has a number but no unit, "1d" has a unit that
  // is not known, and "h" fails before any number is read.
  const Case cases[] = {
      {"", "invalid duration \"\""},
      {"-", "invalid duration \"-\""},
      {"1", "missing unit in duration \"1\""},
      {"1d", "unknown unit \"d\" in duration \"1d\""},
      {"h", "invalid duration \"h\""},
      {".s", "invalid duration \".s\""},
      {"1h 30m", "unknown unit \"h \" in duration \"1h 30m\""},
      {"9223372036854775808ns", "invalid duration \"9223372036854775808ns\""},
      {"3000000h", "invalid duration \"3000000h\""},
  };
  for (const Case& c : cases) {
    Result<nanoseconds> d = ParseDuration(c.text);
    ASSERT_FALSE(d) << c.text;
    EXPECT_EQ(d.error().message(), c.message);
  }
}

TEST(Duration, TextReadsBack) {
  // The values reach each formatting branch from ns up to hours, the last being one nanosecond
  // short of 24 hours.
  for (std::int64_t ns : {1LL, 999LL, 1'500LL, 345'000'000LL, 12'345'678'901LL,
                          86'399'999'999'999LL}) {
    Result<nanoseconds> d = ParseDuration(FormatDuration(nanoseconds(ns)));
    ASSERT_TRUE(d) << ns;
    EXPECT_EQ(d->count(), ns);
  }
}

}  // namespace
}  // namespace brevane::cli
