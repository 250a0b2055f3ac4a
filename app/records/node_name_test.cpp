/*
 * Checks how a name made of raw bytes is displayed, encoded, compared and replaced, and how node
 * kinds map to and from their wire text. The tests that walk a table print the row's input on a
 * failure, so a bad row can be found without a debugger. DecodedName is the way in from JSON: the
 * display test hands it what ToJSON has just written, which makes each row a round trip as well.
 */
#include "app/records/node_name.h"

#include <gtest/gtest.h>

#include "app/records/node_kind.h"

namespace brevane::kit {
namespace {

using nlohmann::json;

// A failed decode is reported with its JSON and gives a default name, so the calling test carries
// on to its own comparison instead of reading an absent value.
NodeName DecodedName(const json& value) {
  Result<NodeName> name = NodeName::FromJSON(value);
  EXPECT_TRUE(name.has_value()) << value.dump();
  return name.value_or(NodeName());
}

TEST(NodeNameTest, DisplayAndForm) {
  // Display escapes control characters but not the backslash, so a tab and a typed backslash-t
  // look the same. In the last row A0 may not follow ED in UTF-8, so each of the three bytes is
  // ill-formed by itself and gets its own mark.
  const struct {
    std::string bytes;
    std::string display;
    bool plain;
  } cases[] = {
      {"", "", true},
      {"a\tb", "a\\tb", false},
      {"a\r\nb", "a\\r\\nb", false},
      {"\xFF", "\xEF\xBF\xBD", false},
      {"\x1F", "\\x1f", false},
      {"\x7F", "\\x7f", false},
      {"\x01\x1b", "\\x01\\x1b", false},
      {"\xC2\x85", "\xC2\x85", true},  // U+0085 is no C0 control
      {"back\\slash", "back\\slash", true},
      {" ~", " ~", true},  // the ends of printable ASCII
      {"ok\x7F", "ok\\x7f", false},
      // One mark per ill-formed sequence: a truncated three-byte character
      // is one, a stray continuation byte another.
      {"x\xE2\x82y\x80", "x\xEF\xBF\xBDy\xEF\xBF\xBD", false},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", false},
  };
  for (const auto& c : cases) {
    const NodeName name(c.bytes);
    EXPECT_EQ(name.display(), c.display) << c.bytes;
    EXPECT_EQ(name.plain(), c.plain) << c.bytes;
    const json encoded = name.ToJSON();
    // Only a plain name travels as a JSON string; the others take the object form, since their
    // display text could not be turned back into the bytes.
    EXPECT_EQ(encoded.is_string(), c.plain) << c.bytes;
    EXPECT_EQ(DecodedName(encoded), name) << encoded.dump();
  }
  // The byte FF splits into the six-bit groups 63 and 48, which Base64 writes as "/" and "w", then
  // pads with "==".
  EXPECT_EQ(NodeName("\xFF").ToJSON(), json({{"b64", "/w=="}}));
  // A path has its ill-formed bytes repaired as the display does, but keeps a tab as a real tab.
  EXPECT_EQ(NodeName("a\xFF").path(), "a\xEF\xBF\xBD");
  EXPECT_EQ(NodeName("a\tb").path(), "a\tb");
}

TEST(NodeNameTest, ShortDisplay) {
  // Only a name that starts with a slash is cut to its last component: "a/b" stays whole, while
  // "/a/b/" loses its trailing slash first and gives "b".
  const struct {
    const char* bytes;
    const char* want;
  } cases[] = {
      {"", ""},       {"/", "/"},         {"/a", "a"},
      {"a/b", "a/b"}, {"/a/b/", "b"},     {"/Users/Shared/Movies", "Movies"},
      {"//", "/"},    {"/a\tb", "a\\tb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NodeName(c.bytes).shortDisplay(), c.want) << c.bytes;
  }
}

TEST(NodeNameTest, DecodeErrors) {
  EXPECT_EQ(DecodedName(json::object({{"b64", ""}})), NodeName(""));
  // Text in the right shape that is not Base64 has one message, and a value of any other shape
  // shares the second.
  const struct {
    json value;
    const char* error;
  } cases[] = {
      {{{"b64", "!!"}}, "bad base64 name"},
      {{{"b64", "/w"}}, "bad base64 name"},  // padding is required
      {42, "expected a name (a string or {\"b64\": text})"},
      {json::object({{"text", "a"}}),
       "expected a name (a string or {\"b64\": text})"},
      {{{"b64", 5}}, "expected a name (a string or {\"b64\": text})"},
      {nullptr, "expected a name (a string or {\"b64\": text})"},
  };
  for (const auto& c : cases) {
    Result<NodeName> name = NodeName::FromJSON(c.value);
    // The next line reads error(), which is valid only when there is no value, so the test must
    // stop here.
    ASSERT_FALSE(name.has_value()) << c.value.dump();
    EXPECT_EQ(name.error().message(), c.error);
  }
}

TEST(NodeNameTest, EqualBytesAreEqualWhateverTheForm) {
  const NodeName a = DecodedName("caf\xC3\xA9");
  // The Base64 spells the same five bytes as the string above. ToJSON would not write a plain name
  // this way, yet the decoder accepts it.
  const NodeName b = DecodedName(json({{"b64", "Y2Fmw6k="}}));
  EXPECT_EQ(a, b);
  // Equal names must hash alike, or a hash table would hold both.
  EXPECT_EQ(std::hash<NodeName>{}(a), std::hash<NodeName>{}(b));
  EXPECT_NE(NodeName("a\tb"), NodeName("a\\tb"));  // they display alike
}

// Assign builds an empty name in place and copies into one that holds
// bytes; either way the name ends with exactly the bytes given, its own
// included.
TEST(NodeNameTest, AssignReplacesTheBytes) {
  const std::string longer = "(this directory) and more than its inline room";
  for (const std::string& before :
       {std::string(), std::string("short"), longer}) {
    for (const std::string& after : {std::string(), std::string("x"),
                                     std::string("(this directory)"), longer}) {
      NodeName name(before);
      name.assign(after);
      EXPECT_EQ(name.bytes(), after) << before;
      // The argument views the name's own storage, so the old bytes must not be given up before
      // they are copied.
      name.assign(name.bytes());
      EXPECT_EQ(name.bytes(), after) << before;
      // The source now starts inside the old bytes: for the 16-byte text it is the last 8,
      // "rectory)", which must move to the front.
      name.assign(std::string_view(name.bytes()).substr(after.size() / 2));
      EXPECT_EQ(name.bytes(), after.substr(after.size() / 2)) << before;
    }
  }
}

TEST(NodeKindTest, WireNames) {
  const struct {
    json value;
    NodeKind want;
  } cases[] = {
      {"dir", NodeKind::dir},         {"index_store", NodeKind::indexStore},
      {"self", NodeKind::selfBlocks}, {"free", NodeKind::free},
      {"Dir", NodeKind::unknown},     {"folder", NodeKind::unknown},
      {"", NodeKind::unknown},
  };
  // A text that matches no kind, even by case alone, decodes to unknown and is no error; only a
  // value that is not text is refused, as checked below.
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeNodeKind(c.value), c.want) << c.value.dump();
  }
  EXPECT_FALSE(DecodeNodeKind(true).has_value());
  EXPECT_FALSE(DecodeNodeKind(nullptr).has_value());
  for (NodeKind k : {NodeKind::dir, NodeKind::selfBlocks, NodeKind::indexStore,
                     NodeKind::unaccounted, NodeKind::unknown}) {
    EXPECT_EQ(NodeKindFromRaw(rawValue(k)), k);
  }
  // The raw value is "self", not the enumerator's name. Unlike DecodeNodeKind, this lookup reports
  // a text it does not know as absent.
  EXPECT_EQ(NodeKindFromRaw("selfBlocks"), std::nullopt);
}

}  // namespace
}  // namespace brevane::kit
