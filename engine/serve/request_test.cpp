/*
 * Feeds literal request lines to DecodeRequest and checks the record or the refusal that comes
 * back. The id splitter and the JSON parser run for real, so the tests cover how the two fit
 * together as well as the readers for single keys. The tests share no state. Those that loop over
 * many lines print the line with a failure.
 */
#include "serve/request.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::serve {
namespace {

TEST(DecodeRequest, ReadsEveryKey) {
  // The values differ from the record's defaults, so a key that is read but not stored fails its
  // check. The member "unknown" shows that a key the record lacks does no harm.
  auto r = DecodeRequest(
      R"({"id":{"n":[1,2]},"op":"tree","h":"1:2","root":"/r","path":"a/b",)"
      R"("rings":0,"min_fraction":0,"base":"24h","generation":1,)"
      R"("index":"/i.bvx","base_index":"/b.bvx","window":"7d","points":9,)"
      R"("throttle":"25","incremental":true,"at":"2025-01-01T00:00:00Z",)"
      R"("disk":true,"allow":["~/Documents"],"unknown":[{}]})");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->id, R"({"n":[1,2]})");
  EXPECT_EQ(r->op, "tree");
  EXPECT_EQ(r->h, "1:2");
  EXPECT_EQ(r->root, "/r");
  EXPECT_EQ(r->path, "a/b");
  // An empty optional never equals 0, so this also proves that the key counted as given.
  EXPECT_EQ(r->rings, 0);
  EXPECT_EQ(r->min_fraction, 0.0);
  EXPECT_EQ(r->base, "24h");
  EXPECT_EQ(r->generation, 1);
  EXPECT_EQ(r->index, "/i.bvx");
  EXPECT_EQ(r->base_index, "/b.bvx");
  EXPECT_EQ(r->window, "7d");
  EXPECT_EQ(r->points, 9);
  EXPECT_EQ(r->throttle, "25");
  EXPECT_TRUE(r->incremental);
  EXPECT_EQ(r->at, "2025-01-01T00:00:00Z");
  EXPECT_TRUE(r->disk);
  EXPECT_EQ(r->allow, std::vector<std::string>{"~/Documents"});
}

// The id is echoed as the same JSON value: its text as it came, compact,
// with what replies escape inside strings escaped.
TEST(DecodeRequest, IdsKeepTheirText) {
  // The 23-digit integer, 1e400 and the key order z before a come through only because the id's
  // text bypasses the JSON library, which would round, refuse or sort them.
  struct Case {
    const char* line;
    const char* id;
  } cases[] = {
      {R"({"op":"x"})", "null"},
      {R"({"id":18446744073709551616123})", "18446744073709551616123"},
      {R"({"id":-0.0e-0})", "-0.0e-0"},
      {R"({"id":1e400,"op":"x"})", "1e400"},
      {R"({"id":{"z":1,"a":[ 1e400 , "b c" ]}})",
       R"({"z":1,"a":[1e400,"b c"]})"},
      {R"({"id":"<a&b>\u00e9\"}"})", R"("\u003ca\u0026b\u003e\u00e9\"}")"},
      {"{\"id\":\"\xe2\x80\xa8\"}", R"("\u2028")"},
      {R"({"id":1,"op":"x","id":[2]})", "[2]"},  // the last one counts
      {R"({"\u0069d":true})", "true"},
      {R"({"idx":1})", "null"},
      {R"({"op":"x","id":null})", "null"},
  };
  for (const Case& c : cases) {
    auto r = DecodeRequest(c.line);
    ASSERT_TRUE(r) << c.line << ": " << r.error().message();
    EXPECT_EQ(r->id, c.id) << c.line;
  }
  // What is not JSON stays a bad request, whatever the id.
  for (const char* bad : {R"({"id":01})", R"({"id":1.})", R"({"id":"\ud800"})",
                          "{\"id\":\"\xff\"}", R"({"id":[1,]})",
                          R"({"id":1} x)", R"({"id":+1})"}) {
    // The splitter gives up on each of these, and DecodeRequest then parses the untouched line.
    // The library must refuse it too, or the fallback would let it in.
    EXPECT_FALSE(DecodeRequest(bad)) << bad;
  }
}

TEST(DecodeRequest, AbsentNullAndZeroDiffer) {
  auto r =
      DecodeRequest(R"({"op":"tree","rings":null,"generation":null,"h":null})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->id, "null");
  EXPECT_FALSE(r->rings);
  EXPECT_FALSE(r->generation);
  EXPECT_FALSE(r->min_fraction);
  // The same keys given with values, a zero among them: generation must now hold 0 rather than be
  // empty.
  r = DecodeRequest(R"({"generation":0,"min_fraction":0.5,"rings":7})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->generation, 0);
  EXPECT_EQ(r->min_fraction, 0.5);
  EXPECT_EQ(r->rings, 7);
}

TEST(DecodeRequest, PathsMayBeNameValues) {
  // "a\xffb" as encodeName writes it.
  auto r = DecodeRequest(R"({"path":{"b64":"Yf9i"},"root":{"b64":""}})");
  ASSERT_TRUE(r) << r.error().message();
  // The literal is split because a hex escape takes as many hex digits as follow: "\xffb" would be
  // read as one escape, with the b as its third digit.
  EXPECT_EQ(r->path, std::string("a\xff"
                                 "b"));
  EXPECT_EQ(r->root, "");
  // A NUL byte would cut the path short: /tmp/t\0/elsewhere is not /tmp/t.
  for (const char* nul :
       {R"({"path":"/tmp/t\u0000/elsewhere"})", R"({"root":"/tmp/t\u0000"})",
        R"({"path":{"b64":"L3RtcC90AC9l"}})", R"({"allow":["/a","/b\u0000"]})",
        R"({"index":"/i\u0000/x.bvx"})", R"({"base_index":"\u0000"})"}) {
    auto refused = DecodeRequest(nul);
    ASSERT_FALSE(refused) << nul;
    // The text is checked as well, so that a refusal for some other reason, such as bad Base64,
    // does not pass for this one.
    EXPECT_NE(refused.error().message().find("must not hold a NUL byte"),
              std::string::npos)
        << refused.error().message();
  }
  // In order: a length that is no multiple of four, padding in the second place, leftover bits
  // that are not zero, a second member, a b64 that is no string, and a character outside the
  // alphabet.
  for (const char* bad :
       {R"({"path":{"b64":"Yf9"}})", R"({"path":{"b64":"Y=9i"}})",
        R"({"path":{"b64":"Yf9="}})", R"({"path":{"b64":"Yf9i","x":1}})",
        R"({"path":{"b64":1}})", R"({"path":{"b64":"Yf*i"}})"}) {
    EXPECT_FALSE(DecodeRequest(bad)) << bad;
  }
}

TEST(DecodeRequest, RefusesWrongTypesAndShapes) {
  // Some lines fail as JSON or are not an object, and others parse but hold a wrong type or an
  // integer out of range. 4.0 and 1e2 are whole numbers in value, yet the library holds them as
  // floating point, so rings refuses them.
  const char* bad[] = {
      "",
      "   ",
      "{",
      "[]",
      "7",
      "\"op\"",
      "null",
      R"({"op":"tree"} {"op":"tree"})",
      R"({"op":"tree"}x)",
      R"({"op":1})",
      R"({"op":["tree"]})",
      R"({"h":5})",
      R"({"root":true})",
      R"({"rings":"4"})",
      R"({"rings":4.0})",
      R"({"rings":4.5})",
      R"({"rings":1e2})",
      R"({"rings":9223372036854775808})",
      R"({"generation":-0.0})",
      R"({"min_fraction":"0.1"})",
      R"({"min_fraction":1e999})",
      R"({"points":true})",
      R"({"incremental":1})",
      R"({"disk":"true"})",
      R"({"allow":"~/x"})",
      R"({"allow":["a",1]})",
      R"({"allow":[null]})",
      R"({"base":{}})",
      R"({"index":[]})",
      R"({"base_index":0})",
      R"({"window":false})",
      R"({"throttle":25})",
      R"({"at":0})",
      "{\"op\":\"tr\xff\"}",   // not UTF-8
      "{\"op\":\"\\ud800\"}",  // a lone surrogate
      "{\"op\":\"a\x01\"}",    // a raw control character
      "{'op':'tree'}",
      R"({"op":"tree",})",
  };
  for (const char* line : bad) {
    auto r = DecodeRequest(line);
    EXPECT_FALSE(r) << line;
    // error() may be read only when there is no value. EXPECT does not stop the test, so a line
    // accepted by mistake gets here too.
    if (!r) {
      EXPECT_FALSE(r.error().message().empty()) << line;
    }
  }
}

TEST(DecodeRequest, NestingIsBounded) {
  // The line's own object is one level, hence depth - 1 brackets: nested(3) gives
  // {"op":"x","id":[[]]}.
  auto nested = [](int depth) {
    return R"({"op":"x","id":)" + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(DecodeRequest(nested(kMaxRequestDepth)));
  // One level more makes the splitter return nothing, and the parser, which has the same limit,
  // words the error. The nesting inside an id counts although its text is cut out.
  auto r = DecodeRequest(nested(kMaxRequestDepth + 1));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "JSON nests deeper than 16 levels");
  // A line of nothing but brackets is refused before anything is built.
  EXPECT_FALSE(DecodeRequest(std::string(1 << 20, '[')));
  // The scanner wants a key after the id's first '{' and stops at the second, so the parser gets
  // the whole line and must refuse it as well.
  EXPECT_FALSE(DecodeRequest("{\"id\":" + std::string(500000, '{')));
}

}  // namespace
}  // namespace brevane::serve
