/*
 * Pins the exact number texts and the strictness of the two readers. Each table pairs an input
 * with the wanted result, an empty optional standing for a refusal. Results are compared as whole
 * strings or values, so a change in format shows up here.
 */
#include "app/format/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brevane::kit {
namespace {

// 100000 and 1e16 lie on either side of 2^53, where whole numbers stop being written out in full.
// 0.30000000000000004 needs all its digits to read back as the same double.
TEST(NumberTextTest, WritesTheShortestFormWithAFraction) {
  const struct {
    double value;
    const char* want;
  } cases[] = {
      {1, "1.0"},
      {8192, "8192.0"},
      {0.1, "0.1"},
      {4, "4.0"},
      {30, "30.0"},
      {-2.5, "-2.5"},
      {0, "0.0"},
      {100000, "100000.0"},
      {1e16, "1e+16"},
      {0.30000000000000004, "0.30000000000000004"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::nan(""), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(NumberText::of(c.value), c.want);
}

TEST(NumberTextTest, WritesRectanglesAndLists) {
  EXPECT_EQ(NumberText::rect(0, 0, 30, 24), "(0.0, 0.0, 30.0, 24.0)");
  EXPECT_EQ(NumberText::rect(-1.5, 2, 0.25, 1e3), "(-1.5, 2.0, 0.25, 1000.0)");
  EXPECT_EQ(NumberText::list(std::vector<double>{1, 2}), "[1.0, 2.0]");
  EXPECT_EQ(NumberText::list(std::vector<double>{}), "[]");
  EXPECT_EQ(NumberText::list(std::vector<std::string>{"a", "b"}),
            R"(["a", "b"])");
  // The wanted text is a raw string, so its backslashes are the escapes themselves: the newline
  // must come out as a backslash and an n.
  EXPECT_EQ(NumberText::list(std::vector<std::string>{"say \"hi\"\\", "\n"}),
            R"(["say \"hi\"\\", "\n"])");
}

// "0x10" fails because parsing stops after the 0, and "1e999" because it is beyond a double's
// range.
TEST(NumberTextTest, ReadsOnlyWholeTexts) {
  const struct {
    const char* text;
    std::optional<double> want;
  } cases[] = {
      {"2", 2},
      {"0.5", 0.5},
      {"1e3", 1000},
      {"+5", 5},
      {"-4", -4},
      {".5", 0.5},
      {"", std::nullopt},
      {"+", std::nullopt},
      {" 2", std::nullopt},
      {"2 ", std::nullopt},
      {"2x", std::nullopt},
      {"+-2", std::nullopt},
      {"++2", std::nullopt},
      {"0x10", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberText::read(c.text), c.want) << c.text;
  // They read, and fail the finiteness test their callers make.
  for (const char* text : {"nan", "inf", "-inf", "+inf"}) {
    // ASSERT rather than EXPECT, so the test stops before the next line dereferences an empty
    // optional.
    ASSERT_TRUE(NumberText::read(text)) << text;
    EXPECT_FALSE(std::isfinite(*NumberText::read(text))) << text;
  }
}

// The two nineteen-digit cases are the largest signed 64-bit value and one more, which must be
// refused and not clamped.
TEST(NumberTextTest, ReadsWholeNumbersWithinSixtyFourBits) {
  const struct {
    const char* text;
    std::optional<long long> want;
  } cases[] = {
      {"5", 5},
      {"+5", 5},
      {"-3", -3},
      {"9223372036854775807", std::numeric_limits<long long>::max()},
      {"9223372036854775808", std::nullopt},
      {"2.5", std::nullopt},
      {"1e3", std::nullopt},
      {"+-5", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {" 5", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NumberText::readWhole(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace brevane::kit
