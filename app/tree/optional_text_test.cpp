/*
 * Holds OptionalText to the behaviour of std::optional<std::string>: each sample is built as both,
 * and reads, comparisons, copies, moves and printing must agree.
 */
#include "app/tree/optional_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brevane::kit {
namespace {

// Each value as the std::optional it stands for, and made so.
std::vector<std::optional<std::string>> Values() {
  // Missing and empty sit side by side because they must stay unequal; the last two, of 15 and 37
  // characters, vary the length.
  return {std::nullopt, "", "h:1", "0123456789abcde",
          "a/long/folder/id/beyond/small/strings"};
}

OptionalText Made(const std::optional<std::string>& model) {
  return model ? OptionalText(*model) : OptionalText();
}

TEST(OptionalTextTest, ReadsComparesCopiesAndMovesAsAnOptional) {
  for (const std::optional<std::string>& x : Values()) {
    SCOPED_TRACE(x.value_or("(missing)"));
    const OptionalText text = Made(x);
    EXPECT_EQ(text.has_value(), x.has_value());
    EXPECT_EQ(static_cast<bool>(text), x.has_value());
    EXPECT_EQ(std::optional<std::string>(text), x);
    EXPECT_EQ(text.value_or("other"), x.value_or("other"));
    EXPECT_EQ(text == std::nullopt, !x);
    if (x) {
      EXPECT_EQ(*text, *x);
      EXPECT_EQ(text->size(), x->size());
      EXPECT_EQ(text.value(), *x);
    } else {
      EXPECT_THROW((void)text.value(), std::bad_optional_access);
    }
    // Made builds y afresh, so equal values here come from separate constructions, not from copies
    // of one text.
    for (const std::optional<std::string>& y : Values()) {
      EXPECT_EQ(text == Made(y), x == y) << y.value_or("(missing)");
      if (y) {
        EXPECT_EQ(text == SharedText(*y), x == y);
        EXPECT_EQ(text == *y, x == y);
      }
    }

    OptionalText copy = text;
    EXPECT_EQ(copy, text);
    OptionalText moved = std::move(copy);
    EXPECT_EQ(moved, text);
    // A moved-from optional keeps a value (an empty one) if it had one.
    EXPECT_EQ(copy.has_value(), x.has_value());  // NOLINT: moved from
    // Starts with a value, so assigning a missing text has to clear it.
    OptionalText assigned = "before";
    assigned = moved;
    EXPECT_EQ(assigned, text);
    assigned = std::move(moved);
    EXPECT_EQ(assigned, text);
    EXPECT_EQ(moved.has_value(), x.has_value());  // NOLINT: moved from
    assigned.reset();
    EXPECT_FALSE(assigned);
    // Two missing texts compare equal only through sameAs, since the other branch needs both to
    // hold a value; reset must therefore leave the same state as default construction.
    EXPECT_EQ(assigned, OptionalText());
    assigned.emplace("again");
    EXPECT_EQ(assigned, "again");
    assigned = std::nullopt;
    EXPECT_FALSE(assigned.has_value());

    std::ostringstream printed;
    printed << text;
    EXPECT_EQ(printed.str(), x.value_or("nullopt"));
  }
}

}  // namespace
}  // namespace brevane::kit
