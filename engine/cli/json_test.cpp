#include "cli/json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

#include "cli/names.h"

namespace brevane::cli {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

TEST(DumpJSON, EscapesHTMLCharactersAndLineSeparators) {
  json doc = {{"q", "<a href=\"x\">&</a>\xe2\x80\xa8\xe2\x80\xa9"}};
  EXPECT_EQ(DumpJSON(doc),
            R"({"q":"\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e)"
            R"(\u2028\u2029"})");
  EXPECT_EQ(DumpJSON(json{{"<k>", 1}}), R"({"\u003ck\u003e":1})");
}

TEST(DumpJSON, ControlAndInvalidBytesNeverThrow) {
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
  std::fclose(mem);
  EXPECT_EQ(std::string(buf, len), "{\n  \"a\": 1\n}\n");
  std::free(buf);

  std::FILE* full = std::fopen("/dev/full", "w");
  if (full == nullptr) GTEST_SKIP() << "no /dev/full";
  Status st = WriteJSON(full, json{{"a", 1}});
  std::fclose(full);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("write output"), std::string::npos);
}

}  // namespace
}  // namespace brevane::cli
