/*
 * Checks the depth scan by itself and then the two parse functions, on both sides of the 64-level
 * bound and on broken text.
 */
#include "cli/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::cli {
namespace {

std::string Nested(int depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JSONDepth, CountsBracketsOutsideStrings) {
  struct Case {
    std::string text;
    int depth;
  };
  // The object case has four brackets open at its innermost point; in the case after the strings,
  // only the middle member reaches level 3.
  const Case cases[] = {
      {"1", 0},
      {"[]", 1},
      {R"({"a":[{"b":[]}]})", 4},
      {R"(["[[[[", "\"[[", "\\"])", 1},  // brackets and escapes in strings
      {R"([[], [[]], []])", 3},
      {Nested(64), 64},
  };
  for (const Case& c : cases) EXPECT_EQ(JSONDepth(c.text), c.depth) << c.text;
}

// Hostile documents: every one is an error value, none a crash.
TEST(ParseJSON, RefusesDeepAndBrokenDocuments) {
  struct Case {
    std::string text;
    std::string error;
  };
  // 65 is the first depth refused. The run of unclosed brackets gets the depth error too, because
  // the scan comes before the parser.
  const Case cases[] = {
      {Nested(65), "JSON nests deeper than 64 levels"},
      {Nested(100000), "JSON nests deeper than 64 levels"},
      {Nested(100000, '{', '}'), "JSON nests deeper than 64 levels"},
      {R"({"entries":)" + Nested(100000) + "}",
       "JSON nests deeper than 64 levels"},
      {std::string(100000, '['), "JSON nests deeper than 64 levels"},
      {"{", "parse error"},
      {"", "parse error"},
  };
  for (const Case& c : cases) {
    auto doc = ParseJSON(c.text);
    // Some inputs run past 100000 characters, so a failure prints just the first 40.
    ASSERT_FALSE(doc) << c.text.substr(0, 40);
    EXPECT_NE(doc.error().message().find(c.error), std::string::npos)
        << doc.error().message();
    EXPECT_EQ(doc.error().message().find("[json.exception"), std::string::npos)
        << doc.error().message();
    EXPECT_FALSE(ParseOrderedJSON(c.text));
  }
}

TEST(ParseJSON, ReadsDocumentsWithinTheBound) {
  // Exactly 64 levels is the deepest document the default bound lets through.
  auto doc = ParseJSON(Nested(64));
  ASSERT_TRUE(doc) << doc.error().message();
  auto rec = ParseOrderedJSON(R"({"b":1,"a":[2]})");
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->begin().key(), "b");  // records keep their field order
}

}  // namespace
}  // namespace brevane::cli
