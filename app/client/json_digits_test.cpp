#include "app/client/json_digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace brevane::kit::json_digits {
namespace {

// Every way of reading gives the count and the value of the digits that
// open sixteen bytes, whatever follows them.
TEST(JsonDigitsTest, TheOpeningDigitsAndTheirValue) {
  struct Case {
    std::string text;
    int size;
    std::uint64_t value;
  };
  const Case cases[] = {
      {",", 0, 0},
      {"7,", 1, 7},
      {"0}", 1, 0},
      {"42]", 2, 42},
      {"1234567,", 7, 1234567},
      {"12345678,", 8, 12345678},
      {"123456789,", 9, 123456789},
      {"1797330000.5", 10, 1797330000},
      {"10000000000e3", 11, 10000000000},
      {"999999999999999,", 15, 999999999999999},
      {"100000000000000\"", 15, 100000000000000},
      {"9999999999999999", 16, 0},
      {"12\xB9", 2, 12},  // a byte that is '9' with its top bit set
      {"5/", 1, 5},       // '/' and ':' sit just below and above the digits
      {"6:", 1, 6},
      {"-1", 0, 0},
  };
  const auto readers = {
      +[](const char* p) { return LeadingDigits(p); },
      +[](const char* p) { return LeadingDigitsByWords(p); },
  };
  for (const Case& c : cases) {
    // Digits after the first stop must not count.
    std::string bytes = c.text + "1234567890123456";
    bytes.resize(16);
    for (const auto read : readers) {
      const DigitRun run = read(bytes.data());
      EXPECT_EQ(run.size, c.size) << c.text;
      EXPECT_EQ(run.value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace brevane::kit::json_digits
