/*
 * A table of inputs checks that Shorten cuts a text to a byte limit, marks the cut with an
 * ellipsis and never splits a code point.
 */
#include "cli/text.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::cli {
namespace {

TEST(Shorten, CutsLongTextsAtWholeCharacters) {
  struct Case {
    std::string text;
    std::size_t max;
    std::string want;
  };
  // The ellipsis comes on top of the limit: "abcd" at 3 keeps three bytes.
  const Case cases[] = {
      {"", 3, ""},
      {"abc", 3, "abc"},
      {"abcd", 3, "abc\u2026"},
      {"a\u00e9b", 2, "a\u2026"},  // é is two bytes: it is not split
      {"a\u00e9b", 3, "a\u00e9\u2026"},
      {"\xff\xfe\xfd", 2, "\xff\xfe\u2026"},
      {std::string(100000, 'x'), kShownNameBytes,
       std::string(kShownNameBytes, 'x') + "\u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shorten(c.text, c.max), c.want) << c.text.substr(0, 20);
  }
}

}  // namespace
}  // namespace brevane::cli
