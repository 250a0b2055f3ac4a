/*
 * Fixes how byte counts are printed and how typed sizes are read or refused. The cases sit at unit
 * borders, at the ends of the integer types and at each reason for refusal, with the exact error
 * text compared.
 */
#include "cli/sizes.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::cli {
namespace {

TEST(Human, PicksUnitByWholeShifts) {
  struct Case {
    std::uint64_t bytes;
    std::string text;
  };
  // 1048575 is one byte short of a MiB, so it keeps the smaller unit though it rounds to 1024.0.
  // The maximum rounds up to 2^64 as a double and so prints 16.0.
  const Case cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1024.0 KiB"},
      {1048576, "1.0 MiB"},
      {1ull << 30, "1.0 GiB"},
      {5ull << 40, "5.0 TiB"},
      {1ull << 50, "1.0 PiB"},
      {std::numeric_limits<std::uint64_t>::max(), "16.0 EiB"},
  };
  for (const Case& c : cases) EXPECT_EQ(human(c.bytes), c.text) << c.bytes;
}

TEST(Human, SignedUsesTheMinusSign) {
  EXPECT_EQ(signedHuman(-2048), "\u22122.0 KiB");
  EXPECT_EQ(signedHuman(2048), "2.0 KiB");
  EXPECT_EQ(signedHuman(0), "0 B");
  // The lowest value has the magnitude 2^63, which is 8 EiB and does not fit the signed type.
  EXPECT_EQ(signedHuman(std::numeric_limits<std::int64_t>::min()),
            "\u22128.0 EiB");
}

TEST(ParseSize, ReadsNumbersWithUnits) {
  struct Case {
    std::string text;
    std::uint64_t bytes;
  };
  // Covers white space around number and suffix, a plus sign, an exponent and a fraction of a
  // byte, which is cut off.
  const Case cases[] = {
      {"1GiB", 1073741824}, {" 1.5 MiB ", 1572864}, {"10", 10},
      {"10B", 10},          {"2TiB", 2ull << 40},   {"0.5KiB", 512},
      {"1.9B", 1},          {"+3KiB", 3072},        {"1e3", 1000},
  };
  for (const Case& c : cases) {
    Result<std::uint64_t> got = parseSize(c.text);
    // Asserted, not expected, because the next line reads the value.
    ASSERT_TRUE(got) << c.text << ": " << got.error().message();
    EXPECT_EQ(*got, c.bytes) << c.text;
  }
}

TEST(ParseSize, RejectsWithTheNumberPartQuoted) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Only the final "B" of "2 GB" is a known suffix, so "2 G" is left and quoted. 1e30 is a valid
  // number by itself and fails only once multiplied by 2^40.
  const Case cases[] = {
      {"2 GB", "bad size \"2 G\""},
      {"-1KiB", "bad size \"-1\""},
      {"", "bad size \"\""},
      {"KiB", "bad size \"\""},
      {"1kib", "bad size \"1kib\""},  // suffixes are case-sensitive
      {"nan", "bad size \"nan\""},
      {"inf", "bad size \"inf\""},
      {"1e30TiB", "bad size \"1e30\""},  // beyond 64 bits
      {"1.5.5", "bad size \"1.5.5\""},
  };
  for (const Case& c : cases) {
    Result<std::uint64_t> got = parseSize(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().message(), c.message);
  }
}

}  // namespace
}  // namespace brevane::cli
