/*
 * Pins the JSON, Base64 and display forms of file names, and the escapes of Quote that the display
 * form rests on. Encoding is checked against fixed texts and then by a round trip, so a matching
 * mistake in both directions would still show. The refused values cover wrong JSON shapes as well
 * as malformed Base64.
 */
#include "cli/names.h"

#include <gtest/gtest.h>

#include "cli/quote.h"

namespace brevane::cli {
namespace {

TEST(EncodeName, PlainNamesStayStrings) {
  EXPECT_EQ(encodeName("report.pdf"), nlohmann::json("report.pdf"));
  EXPECT_EQ(encodeName("Fotos \xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7"),
            nlohmann::json("Fotos \xc3\xa9t\xc3\xa9 \xf0\x9f\x93\xb7"));
  EXPECT_EQ(encodeName(""), nlohmann::json(""));
}

TEST(EncodeName, UnsafeNamesBecomeBase64) {
  struct Case {
    std::string name;
    std::string b64;
  };
  // Each name fails the plainness test in its own way: a control byte, a stray byte, NUL, DEL, a
  // surrogate or an overlong form. Their lengths of two, three and four bytes also exercise each
  // padding.
  const Case cases[] = {
      {"a\tb", "YQli"},
      {"\x66\xff", "Zv8="},
      {std::string("x\0y", 3), "eAB5"},
      {"del\x7f", "ZGVsfw=="},
      {"\xed\xa0\x80", "7aCA"},  // a UTF-16 surrogate is not UTF-8
      {"\xc0\xaf", "wK8="},      // overlong '/'
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeName(c.name), (nlohmann::json{{"b64", c.b64}}))
        << Quote(c.name);
  }
}

TEST(DecodeName, InvertsEncodeNameAndRefusesOtherValues) {
  for (const std::string& name :
       {std::string("report.pdf"), std::string("\x66\xff"),
        std::string("x\0y", 3), std::string(""), std::string("a\tb")}) {
    EXPECT_EQ(decodeName(encodeName(name)), name) << Quote(name);
  }
  // "Zg==" is valid Base64, so the last two entries can fail only for their keys.
  const nlohmann::json bad[] = {
      nullptr,
      5,
      nlohmann::json::array({"x"}),
      {{"b64", 5}},
      {{"b64", "Zg="}},   // not a whole quantum
      {{"b64", "Z=g="}},  // padding inside
      {{"b64", "Zg!="}},  // outside the alphabet
      {{"b64", "Zg=="}, {"x", 1}},
      {{"text", "Zg=="}},
  };
  for (const nlohmann::json& v : bad) {
    EXPECT_FALSE(decodeName(v)) << v.dump();
  }
}

TEST(Base64, PadsEveryLength) {
  EXPECT_EQ(Base64(""), "");
  EXPECT_EQ(Base64("f"), "Zg==");
  EXPECT_EQ(Base64("fo"), "Zm8=");
  EXPECT_EQ(Base64("foo"), "Zm9v");
  EXPECT_EQ(Base64("foobar"), "Zm9vYmFy");
  // The bits regroup as 62, 63 and 60, which reaches the last two letters of the alphabet, '+' and
  // '/'.
  EXPECT_EQ(Base64("\xfb\xff"), "+/8=");
}

TEST(DisplayName, QuotesOnlyUnsafeNames) {
  // Quote marks alone do not make a name unplain, so it comes back without escapes.
  EXPECT_EQ(displayName("plain name \"x\""), "plain name \"x\"");
  EXPECT_EQ(displayName("a\tb"), "\"a\\tb\"");
  EXPECT_EQ(displayName("\x66\xff"), "\"f\\xff\"");
}

TEST(Quote, EscapesLikeConventionalQuoting) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x01\x1f\x7f", 4), R"("\x00\x01\x1f\x7f")"},
      {"\xff\xfe", R"("\xff\xfe")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},       // printable: kept
      {"\xc2\xa0", R"("\u00a0")"},              // no-break space
      {"\xe2\x80\x8b", R"("\u200b")"},          // zero-width space (format)
      {"\xc2\x85", R"("\u0085")"},              // C1 control
      {"\xf3\xa0\x80\x81", R"("\U000e0001")"},  // language tag
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},     // U+FFFD itself prints
      {"a\xe2\x82", R"("a\xe2\x82")"},          // truncated sequence
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quote(c.in), c.out);
  }
}

}  // namespace
}  // namespace brevane::cli
