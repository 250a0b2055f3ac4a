/*
 * Exercises the manifest's text form from both sides: a sample must survive encoding and parsing
 * unchanged, and damaged or variant spellings must be refused with the right line number. Most
 * refusals are made by putting a bad body after a valid encoded header. Separate tables cover the
 * name escapes, the lexical link check and the base64 decoder that the key line relies on.
 */
#include "codesig/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::codesig {
namespace {

// The file name holds a blank, a line feed, a byte above "~" and a "%", each of which would break
// the format if written raw. The entries are listed in path order because EncodeManifest does not
// sort them.
Manifest Sample() {
  Manifest m;
  m.key = *DecodePublicKey("11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=");
  m.bundle_id = "app.brevane";
  m.version = "1.2 beta";
  m.build = "12";
  m.entries = {
      {Entry::Kind::Folder, ".", 0755, 0, "", ""},
      {Entry::Kind::Folder, "Contents", 0755, 0, "", ""},
      {Entry::Kind::File, "Contents/a b\n\xff%", 0644, 3, std::string(64, 'a'),
       ""},
      {Entry::Kind::Link, "Contents/link", 0, 0, "", "a b\n\xff%"},
  };
  return m;
}

TEST(Manifest, EncodesAndParsesBack) {
  const Manifest m = Sample();
  const std::string text = EncodeManifest(m);
  EXPECT_NE(text.find("f 0644 3 " + std::string(64, 'a') +
                      " Contents/a%20b%0A%FF%25\n"),
            std::string::npos)
      << text;
  auto back = ParseManifest(text);
  ASSERT_TRUE(back) << back.error().message();
  EXPECT_EQ(*back, m);
}

TEST(Manifest, EveryByteRoundTripsThroughEscaping) {
  std::string all;
  // Starts at 1, so the zero byte is not part of this round trip.
  for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
  const std::string escaped = EscapeName(all);
  EXPECT_EQ(escaped.find(' '), std::string::npos);
  EXPECT_EQ(UnescapeName(escaped), all);
}

TEST(Manifest, RefusesBrokenEscapes) {
  // Besides cut or non-hexadecimal escapes, this holds two that decode but are not the accepted
  // spelling: "%41" is "A", which needs no escape, and "%0a" uses a lower-case digit.
  for (const char* text : {"", "a b", "%4", "%zz", "%41", "%0a", "\xff"}) {
    EXPECT_EQ(UnescapeName(text), std::nullopt) << text;
  }
}

TEST(Manifest, RefusesBadLines) {
  const std::string head = EncodeManifest([] {
    Manifest m = Sample();
    m.entries.clear();
    return m;
  }());
  const std::string digest(64, 'b');
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"d 4755 .\n", "manifest line 6: setuid, setgid or bad mode"},
      {"f 2755 1 " + digest + " x\n", "manifest line 6: setuid, setgid"},
      {"d 0755 b\nd 0755 a\n", "manifest line 7: entries out of order"},
      {"d 0755 a\nd 0755 a\n", "manifest line 7: entries out of order"},
      {"d 0755 a/../b\n", "manifest line 6: bad path"},
      {"d 0755 /a\n", "manifest line 6: bad path"},
      {"d 0755 a/\n", "manifest line 6: bad path"},
      {"f 0644 1 " + std::string(64, 'B') + " x\n",
       "manifest line 6: bad digest"},
      {"f 0644 -1 " + digest + " x\n", "manifest line 6: bad size"},
      {"l /etc/passwd a\n", "manifest line 6: link leaves the bundle"},
      {"l ../../x a/b\n", "manifest line 6: link leaves the bundle"},
      {"x 0755 a\n", "manifest line 6: not an entry"},
      // One spelling per field.
      {"d 755 .\n", "manifest line 6: bad mode"},
      {"d 000000755 .\n", "manifest line 6: bad mode"},
      {"d 07558 .\n", "manifest line 6: bad mode"},
      {"f 0644 00000527 " + digest + " x\n", "manifest line 6: bad size"},
      {"f 0644 +1 " + digest + " x\n", "manifest line 6: bad size"},
      // The signature folder holds only the manifest and its signature.
      {"d 0755 Contents/Signature\n", "manifest line 6: lists the signature"},
      {"f 0644 1 " + digest + " Contents/Signature/manifest2\n",
       "manifest line 6: lists the signature folder"},
      // Each link is followed through the others.
      {"d 0755 .\nd 0755 C\nd 0755 C/H\nd 0755 C/R\nl h/../../.. C/R/chain\n"
       "l ../H C/R/h\n",
       "manifest line 10: link leaves the bundle"},
      {"d 0755 a", "manifest line 6: no line feed at the end"},
  };
  for (const Case& c : cases) {
    auto m = ParseManifest(head + c.body);
    ASSERT_FALSE(m) << c.body;
    // Compares only the start of the message, so a case may give a shortened text.
    EXPECT_TRUE(m.error().message().starts_with(c.error))
        << c.body << " -> " << m.error().message();
  }
  // The counterpart to the leading-zero cases: a lone "0" is a proper size.
  EXPECT_TRUE(ParseManifest(head + "f 0644 0 " + digest + " x\n"));
  EXPECT_FALSE(ParseManifest("brevane-bundle-manifest 2\n"));
  EXPECT_FALSE(ParseManifest(""));
}

// A damaged manifest is refused cleanly wherever it is cut or flipped.
TEST(Manifest, CutOrFlippedTextNeverCrashes) {
  const std::string text = EncodeManifest(Sample());
  // Only the return of each call matters here, not its result: a cut right after a complete entry
  // line, for instance, still leaves a valid manifest.
  for (std::size_t n = 0; n < text.size(); ++n) {
    (void)ParseManifest(text.substr(0, n));
    std::string flipped = text;
    // Flipping this bit swaps the case of letters and turns a blank into a zero byte and a line
    // feed into "*", so digits, separators and line ends are all disturbed.
    flipped[n] = static_cast<char>(flipped[n] ^ 0x20);
    (void)ParseManifest(flipped);
  }
}

TEST(Manifest, LinksStayInsideTheBundle) {
  struct Case {
    const char* path;
    const char* target;
    bool inside;
  };
  // "c/../../../x" from "a/b" runs through depths 1, 2, 1, 0 and -1, so stepping into a folder
  // first does not buy an extra step up.
  const Case cases[] = {
      {"a", "b", true},           {"a/b", "../c", true},
      {"a/b/c", "../../d", true}, {"a", "../x", false},
      {"a/b", "../../x", false},  {"a/b", "c/../../../x", false},
      {"a", "/abs", false},       {"a", "", false},
      {".", "a", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LinkStaysInside(c.path, c.target), c.inside)
        << c.path << " -> " << c.target;
  }
}

TEST(Base64, IsStrict) {
  struct Case {
    const char* text;
    std::optional<std::string> bytes;
  };
  // Refused are missing padding, a line feed or blank among the digits, the "-" of the URL
  // alphabet and surplus padding. Empty text is valid and gives no bytes.
  const Case cases[] = {
      {"", std::string()},         {"YWJj", std::string("abc")},
      {"YWI=", std::string("ab")}, {"YWI", std::nullopt},
      {"YW\nJj", std::nullopt},    {" YWJj", std::nullopt},
      {"YW-j", std::nullopt},      {"YWJj=", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << c.text;
  }
}

}  // namespace
}  // namespace brevane::codesig
