/*
 * Pins down the exact text of the JSON writer: escapes, key order, number forms and indentation.
 * The stream tests then hold JSONStream to the same text, whether a document is streamed, written
 * whole or split between the two. Output is captured in memory through open_memstream, and write
 * failures are provoked with /dev/full, so those tests are skipped where that device does not
 * exist.
 */
#include "cli/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <sstream>

#include "cli/names.h"

namespace brevane::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(DumpJSON, EscapesHTMLCharactersAndLineSeparators) {
  // The last six bytes are U+2028 and U+2029 in UTF-8.
  json doc = {{"q", "<a href=\"x\">&</a>\xe2\x80\xa8\xe2\x80\xa9"}};
  EXPECT_EQ(DumpJSON(doc),
            R"({"q":"\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e)"
            R"(\u2028\u2029"})");
  // Keys pass through the same escaping as string values.
  EXPECT_EQ(DumpJSON(json{{"<k>", 1}}), R"({"\u003ck\u003e":1})");
}

TEST(DumpJSON, ControlAndInvalidBytesNeverThrow) {
  // The length of 12 covers the literal without its terminator; the NUL under test is added
  // separately below.
  std::string text("tab\t nl\n nul", 12);
  text += '\0';
  text += "\x01\x7f \xff\xc3 \xc3\xa9";
  EXPECT_EQ(DumpJSON(json(text)),
            "\"tab\\t nl\\n nul\\u0000\\u0001\x7f \\ufffd\\ufffd \xc3\xa9\"");
}

TEST(DumpJSON, TablesSortKeysRecordsKeepFieldOrder) {
  json table;
  table["zeta"] = 1;
  table["Alpha"] = 2;
  table["alpha"] = 3;
  table["\xc3\xa9"] = 4;  // above ASCII in byte order
  EXPECT_EQ(DumpJSON(table), R"({"Alpha":2,"alpha":3,"zeta":1,"é":4})");
  ordered_json record;
  record["zeta"] = 1;
  record["alpha"] = 2;
  record["name"] = encodeName("a\tb");
  EXPECT_EQ(DumpJSON(record), R"({"zeta":1,"alpha":2,"name":{"b64":"YQli"}})");
}

TEST(DumpJSON, NumbersInShortestForm) {
  // 1e20 and 1e21 lie on either side of the switch to scientific form, and so do 0.000001 and
  // 1e-7.
  json doc =
      json::array({1.0, 0.25, -2.5, 1e21, 1e20, 1e-7, 0.000001, 0.0,
                   std::numeric_limits<double>::infinity(),
                   std::numeric_limits<std::uint64_t>::max(),
                   std::numeric_limits<std::int64_t>::min(), true, nullptr});
  EXPECT_EQ(DumpJSON(doc),
            "[1,0.25,-2.5,1e+21,100000000000000000000,1e-7,0.000001,0,null,"
            "18446744073709551615,-9223372036854775808,true,null]");
}

TEST(DumpJSON, IndentsWithTwoSpaces) {
  ordered_json doc;
  doc["schema"] = "brevane.test/1";
  doc["list"] = {1, 2};
  doc["empty"] = json::object();
  doc["none"] = json::array();
  // A list of pairs that each start with a string becomes an object, whereas {1, 2} above becomes
  // an array.
  doc["nested"] = {{"k", "v"}};
  EXPECT_EQ(DumpJSON(doc, true),
            "{\n"
            "  \"schema\": \"brevane.test/1\",\n"
            "  \"list\": [\n"
            "    1,\n"
            "    2\n"
            "  ],\n"
            "  \"empty\": {},\n"
            "  \"none\": [],\n"
            "  \"nested\": {\n"
            "    \"k\": \"v\"\n"
            "  }\n"
            "}");
}

TEST(WriteJSON, EndsWithNewlineAndReportsWriteErrors) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* mem = open_memstream(&buf, &len);
  ASSERT_NE(mem, nullptr);
  ASSERT_TRUE(WriteJSON(mem, json{{"a", 1}}));
  // Closing the stream brings buf and len up to date; the buffer then belongs to the test, which
  // frees it.
  std::fclose(mem);
  EXPECT_EQ(std::string(buf, len), "{\n  \"a\": 1\n}\n");
  std::free(buf);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  // Writes to /dev/full fail for lack of space, so the error must come back through the Status.
  Status st = WriteJSON(full, json{{"a", 1}});
  std::fclose(full);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("write output"), std::string::npos);
}

// Streams value piece by piece: containers through Begin/Key/End down to
// `whole` levels, whole values below.
void streamPieces(JSONStream& out, const ordered_json& value, int whole) {
  // whole drops by one per level. At zero, the rest of the tree goes to a single Value call, which
  // must pick up the stream's current depth.
  if (whole <= 0 || !value.is_structured()) {
    out.Value(value);
    return;
  }
  if (value.is_object()) {
    out.BeginObject();
    for (const auto& [key, item] : value.items()) {
      out.Key(key);
      streamPieces(out, item, whole - 1);
    }
  } else {
    out.BeginArray();
    for (const auto& item : value) streamPieces(out, item, whole - 1);
  }
  out.End();
}

TEST(JSONStream, WritesWhatWriteJSONWrites) {
  ordered_json doc;
  doc["name"] = encodeName("a\tb<");
  doc["empty"] = ordered_json::object();
  doc["none"] = ordered_json::array();
  doc["list"] = {1, ordered_json::object(), ordered_json::array({"x"}), 0.5};
  doc["tree"] = {{"kind", "dir"},
                 {"children", {{{"kind", "file"}}, {{"kind", "dir"}}}}};
  json table = {{"z", 1}, {"a", {{"y", nullptr}, {"b", true}}}};
  for (bool indent : {true, false}) {
    // Moves the border between streamed and whole parts down one level at a time. At 0 all of doc
    // goes through Value; at 4 each of its containers is streamed.
    for (int whole = 0; whole <= 4; ++whole) {
      char* buf = nullptr;
      std::size_t len = 0;
      std::FILE* mem = open_memstream(&buf, &len);
      ASSERT_NE(mem, nullptr);
      JSONStream out(mem, indent);
      out.BeginObject();
      out.Key("doc");
      streamPieces(out, doc, whole);
      out.Key("table");
      out.Value(table);
      out.End();
      ASSERT_TRUE(out.Finish());
      std::fclose(mem);
      ordered_json all;
      all["doc"] = doc;
      // Parsing the sorted text gives a record whose field order is the sorted one, matching what
      // the stream writes for a json table.
      all["table"] = ordered_json::parse(DumpJSON(table));
      EXPECT_EQ(std::string(buf, len), DumpJSON(all, indent) + "\n")
          << "indent " << indent << " whole below " << whole;
      std::free(buf);
    }
  }
}

// A document nested a thousand levels deep (a scan's tree printed down a
// chain of folders) indents its deep lines no further than kMaxIndent
// levels: indentation growing with every level made its size grow with
// the square of the depth. Streamed and whole, it stays the same text.
TEST(JSONStream, DeepNestingIndentsNoFurtherThanTheLimit) {
  constexpr int kDepth = 1000;
  std::string streamed;
  {
    char* buf = nullptr;
    std::size_t len = 0;
    std::FILE* mem = open_memstream(&buf, &len);
    ASSERT_NE(mem, nullptr);
    JSONStream out(mem, true);
    // Each round opens an object and its children array, so the containers nest 2000 deep. The
    // last array stays empty, which ends the walk at the bottom of the test.
    for (int i = 0; i < kDepth; ++i) {
      out.BeginObject();
      out.Key("name");
      out.Value(json("d"));
      out.Key("children");
      out.BeginArray();
    }
    for (int i = 0; i < kDepth; ++i) {
      out.End();
      out.End();
    }
    ASSERT_TRUE(out.Finish());
    std::fclose(mem);
    streamed.assign(buf, len);
    std::free(buf);
  }
  std::size_t widest = 0;
  std::istringstream lines(streamed);
  for (std::string line; std::getline(lines, line);) {
    // The position of the first non-space is the line's indentation; no line is blank, so npos
    // cannot turn up here.
    widest = std::max(widest, line.find_first_not_of(' '));
  }
  EXPECT_EQ(widest, 2u * kMaxIndent);
  const ordered_json doc = ordered_json::parse(streamed);
  EXPECT_EQ(DumpJSON(doc, true) + "\n", streamed);
  const ordered_json* node = &doc;
  // Starts at 1 for the root, as the loop counts only the steps down from it.
  int depth = 1;
  while (!(*node)["children"].empty()) {
    node = &(*node)["children"][0];
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);
}

// Text written into a string, scalars included, goes into a document as a
// raw value and comes out as the value it stands for.
TEST(JSONStream, IntoTextAndBackAsARawValue) {
  std::string text;
  JSONStream out(text);
  out.BeginObject();
  out.Key("a<");
  out.Unsigned(18446744073709551615ull);
  out.Key("b");
  out.BeginArray();
  // Written as a subtraction because 9223372036854775808 does not fit in a long long literal.
  out.Signed(-9223372036854775807ll - 1);
  out.Bool(false);
  out.String("x\xff\u2028\"");
  out.Value(json::object());
  out.End();
  out.End();
  const json want = {
      {"a<", 18446744073709551615ull},
      {"b",
       {-9223372036854775807ll - 1, false, "x\xff\u2028\"", json::object()}}};
  EXPECT_EQ(text, DumpJSON(want));

  json doc = {{"z", 1}, {"node", RawJSON(text)}, {"list", {RawJSON("[]")}}};
  // Keys are sorted, so list comes first, and the raw texts appear unchanged inside the document.
  EXPECT_EQ(DumpJSON(doc), "{\"list\":[[]],\"node\":" + text + ",\"z\":1}");
  ExpandRawJSON(doc);
  EXPECT_EQ(doc["node"], json::parse(text));
  EXPECT_EQ(doc["list"], json::parse("[[]]"));
  // Binary values of any other kind stay null.
  EXPECT_EQ(DumpJSON(json::binary({1, 2})), "null");
}

TEST(JSONStream, ReportsWriteErrors) {
  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  JSONStream out(full, true);
  // Each item takes 16 bytes with its comma, line break and indentation, about 320000 in all
  // against a threshold of 65536.
  out.BeginArray();
  // More than the stream's buffer, so that it writes before Finish.
  for (int i = 0; i < 20000; ++i) out.Value(json("0123456789"));
  // A Status that tests false holds an error.
  EXPECT_FALSE(out.Err()) << "the error shows before Finish";
  out.End();
  // Finish must return the error kept from the earlier write, even though it makes no further
  // attempt to write.
  Status st = out.Finish();
  std::fclose(full);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("write output"), std::string::npos);
}

}  // namespace
}  // namespace brevane::cli
