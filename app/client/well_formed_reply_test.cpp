// The quick reader against the thorough one (ReadReply): on every line the
// quick one reads, both must give the same parts; what it cannot vouch
// for it hands over. Real replies of the engine built in this tree,
// written lines for the edges of the grammar, and mutated lines.
#include "app/client/well_formed_reply.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/client/engine.h"
#include "app/client/engine_test_env.h"
#include "app/client/response.h"
#include "cli/json_parse.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

// The thorough reader as DecodeResponse uses it: nesting first.
std::optional<ReplyParts> Thorough(std::string_view line) {
  if (cli::JSONDepth(line, kMaxLineDepth) > kMaxLineDepth) return {};
  Result<ReplyParts> parts = ReadReply(line);
  if (!parts) return {};
  return std::move(*parts);
}

std::optional<ReplyParts> Quick(std::string_view line) {
  return ReadWellFormedReply(line, kMaxLineDepth);
}

// Both readers give the same parts; the quick one reads the line at all.
void ExpectBothRead(std::string_view line) {
  const std::optional<ReplyParts> quick = Quick(line);
  const std::optional<ReplyParts> thorough = Thorough(line);
  ASSERT_TRUE(quick.has_value()) << line;
  ASSERT_TRUE(thorough.has_value()) << line;
  EXPECT_EQ(quick->rest, thorough->rest) << line;
  EXPECT_EQ(quick->node, thorough->node) << line;
}

TEST(WellFormedReplyTest, RealRepliesReadAsByTheThoroughReader) {
  char dir[] = "/tmp/brevane-reply-test-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const fs::path base = dir;
  const fs::path root = base / "tree";
  // Names the engine writes escaped, in the {"b64": ...} form, or as
  // UTF-8 of several byte lengths.
  for (const char* name : {"plain", "bad\xFF", "tab\tname", "a<b>&c \"q\" \\",
                           "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x90\xB7"}) {
    fs::create_directories(root / name / "sub");
    std::ofstream(root / name / "f") << std::string(5000, 'x');
  }
  fs::create_directories(base / "store");
  fs::create_directories(base / "home");
  fs::create_directories(base / "history");
  const Engine::Environment env =
      engine_env::EnvWith({{"BREVANE_HOME", (base / "store").string()},
                           {"HOME", (base / "home").string()}});
  engine_env::RunEngine({"scan", root.string()}, env);
  std::ofstream(root / "plain" / "grown") << std::string(9000, 'y');
  engine_env::RunEngine({"scan", root.string()}, env);
  constexpr char kNow[] = "2026-03-01T12:00:00Z";
  const Engine::Environment history =
      engine_env::EnvWith({{"BREVANE_HOME", (base / "history").string()},
                           {"HOME", (base / "home").string()},
                           {"BREVANE_FAKE_NOW", kNow}});
  engine_env::RunEngine({"query", "fixture", "--history", "--now", kNow},
                        history);

  std::vector<std::string> lines;
  const auto ask = [&lines](Engine& engine, std::string_view op, Json args) {
    Engine::Reply reply = engine.call(op, std::move(args));
    ASSERT_TRUE(reply.has_value()) << op << ": " << reply.error().description();
    ASSERT_TRUE(reply->raw);
    lines.push_back(*reply->raw);
    return;
  };
  {
    Engine engine(BREVANE_BINARY, {"serve", "--stdio"}, env);
    const Json tree = {{"root", root.string()},
                       {"path", ""},
                       {"rings", 8},
                       {"min_fraction", 0}};
    ask(engine, "tree", tree);
    ask(engine, "stops", {{"root", root.string()}});
    Json past = tree;
    past["base"] = "1h";
    ask(engine, "tree", past);
    ask(engine, "status", Json::object());
  }
  {
    Engine engine(BREVANE_BINARY, {"serve", "--stdio"}, history);
    ask(engine, "disk", {{"rings", 3}, {"min_fraction", 0}});
    ask(engine, "disk", {{"rings", 3}, {"min_fraction", 0}, {"base", "24h"}});
    ask(engine, "stops", {{"disk", true}});
  }
  std::error_code ec;
  fs::remove_all(base, ec);

  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) ExpectBothRead(line);
}

TEST(WellFormedReplyTest, EdgesOfTheGrammarReadAlike) {
  const char* lines[] = {
      R"({})",
      " \t\r\n{ \"id\" : 1 , \"ok\" : true } \n",
      R"({"id":1,"node":{"name":"a","alloc":0}})",
      // Escapes of every kind, a surrogate pair, an escaped key.
      R"({"node":{"name":"\"\\\/\b\f\n\r\t\u0041\u00e9\u20ac\ud83d\udc37\u0000",)"
      R"("\u0061lloc":1,"h":"1:2"}})",
      // The limits of the integer fields, and null as an absent key.
      R"({"node":{"name":"a","alloc":18446744073709551615,"growth":)"
      R"(-9223372036854775808,"items":9223372036854775807,"crtime":-0,)"
      R"("files":null,"naive":null,"kind":null,"children":null,"h":null}})",
      // A key given null and then a value.
      R"({"node":{"name":"a","alloc":1,"files":null,"files":4}})",
      // Every field, flags and children, unknown keys of every shape.
      R"({"node":{"h":"7:0","name":"/r","kind":"dir","alloc":10,"logical":9,)"
      R"("naive":11,"exclusive":8,"files":2,"dirs":1,"items":3,"shared":true,)"
      R"("flags":["changed","stale"],"growth":-5,"growth_approx":false,)"
      R"("growth_unsure":true,"fid":77,"crtime":1700000000,"extra":)"
      R"({"a":[1,-2.5e+3,1E-300,0.0,true,false,null,"x",{}],"b":[]},)"
      R"("children":[{"name":{"b64":"/w=="},"alloc":4,"kind":"file"},)"
      R"({"name":"b","alloc":6,"flags":[],"children":[]}]},"truncated":true})",
      // Folders within folders, and siblings after a deep one: each level's
      // children stay its own.
      R"({"node":{"name":"r","alloc":1,"children":[{"name":"a","alloc":1,)"
      R"("children":[{"name":"a1","alloc":1,"children":[{"name":"a11",)"
      R"("alloc":1,"children":[]}]},{"name":"a2","alloc":2}]},{"name":"b",)"
      R"("alloc":3,"children":[{"name":"b1","alloc":4}]},{"name":"c",)"
      R"("alloc":5}]}})",
      // Lists of one level longer, then far shorter, than the one before.
      R"({"node":{"name":"r","alloc":1,"children":[{"name":"a","alloc":1,)"
      R"("children":[{"name":"a1","alloc":1}]},{"name":"b","alloc":1,)"
      R"("children":[{"name":"b1","alloc":1},{"name":"b2","alloc":2},)"
      R"({"name":"b3","alloc":3},{"name":"b4","alloc":4},{"name":"b5",)"
      R"("alloc":5},{"name":"b6","alloc":6}]},{"name":"c","alloc":1,)"
      R"("children":[{"name":"c1","alloc":1}]},{"name":"d","alloc":1,)"
      R"("children":[]}]}})",
      // The whole-drive view's facts, good and bad, beside a long number.
      R"({"node":{"name":"Data","alloc":9,"kind":"volume","capacity":12,)"
      R"("index":{"created":"2026-01-01T00:00:00Z","stale":true},)"
      R"("includes":{"snapshots":"x"},"path":5,"inside":{"b64":"!!"},)"
      R"("volume_name":{"b64":"/w=="},"x":123456789012345678901234567890}})",
      // Facts given twice: the last value wins, null included.
      R"({"node":{"name":"a","alloc":1,"path":"/x","path":null,)"
      R"("inside":"/y","capacity":3,"capacity":4}})",
      // Numbers of every length, where the line goes on past them (read
      // by words) and where it ends soon after.
      R"({"node":{"name":"a","alloc":1,"logical":12,"naive":1234567,)"
      R"("exclusive":12345678,"files":123456789,"dirs":1234567890123456,)"
      R"("fid":12345678901234567,"crtime":-123456789012,"growth":0,)"
      R"("items":9223372036854775807,"x":"a tail for the words to read"},)"
      R"("id":12345678901})",
      R"({"node":{"name":"a","alloc":18446744073709551615,"x":"a tail"}})",
      // Bytes of every UTF-8 length; DEL is allowed raw.
      "{\"node\":{\"name\":\"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x90\xB7\x7F\","
      "\"alloc\":1},\"caf\xC3\xA9\":\"\xF4\x8F\xBF\xBF\"}",
  };
  for (const char* line : lines) ExpectBothRead(line);
}

TEST(WellFormedReplyTest, HandsOverWhatItCannotVouchFor) {
  const struct {
    const char* line;
    bool thoroughReads;  // a line the thorough reader still takes
  } cases[] = {
      {"", false},
      {"[1]", false},
      {R"({"id":1)", false},
      {R"({"id":1}x)", false},
      {R"({"id":01})", false},
      {R"({"id":1.})", false},
      {R"({"id":-})", false},
      {R"({"x":1e999})", false},
      {R"({"x":"\x"})", false},
      {R"({"x":"\ud800"})", false},
      {R"({"x":"\udc00"})", false},
      {R"({"x":"\u12"})", false},
      {"{\"x\":\"\x01\"}", false},
      {"{\"x\":\"\xC0\xAF\"}", false},          // overlong
      {"{\"x\":\"\xED\xA0\x80\"}", false},      // a surrogate
      {"{\"x\":\"\xF4\x90\x80\x80\"}", false},  // above U+10FFFF
      {"{\"x\":\"\xE2\x82\"}", false},          // cut short
      {R"({"x":tru})", false},
      {R"({"x":[1,]})", false},
      {R"({"x":{"a"}})", false},
      {R"({"node":{"alloc":1}})", false},
      {R"({"node":{"name":"a"}})", false},
      {R"({"node":{"name":null,"alloc":1}})", false},
      {R"({"node":{"name":"a","alloc":-1}})", false},
      {R"({"node":{"name":"a","alloc":2.0}})", false},
      {R"({"node":{"name":"a","alloc":2e0}})", false},
      {R"({"node":{"name":"a","alloc":01}})", false},
      // The same past the sixteen bytes a number is read by words from.
      {R"({"node":{"name":"a","alloc":123456789.5,"x":"a tail"}})", false},
      {R"({"node":{"name":"a","alloc":1234567890123456e2,"x":"a"}})", false},
      {R"({"node":{"name":"a","alloc":12345678E1,"x":"a tail"}})", false},
      {R"({"node":{"name":"a","alloc":0.5,"logical":1,"x":"a"}})", false},
      {R"({"node":{"name":"a","alloc":01,"logical":1,"x":"a"}})", false},
      {R"({"node":{"name":"a","alloc":0E1,"logical":1,"x":"a"}})", false},
      {R"({"node":{"name":"a","alloc":0e1,"logical":1,"x":"a"}})", false},
      {R"({"node":{"name":"a","alloc":184467440737095516150,"x":"a"}})", false},

      {R"({"node":{"name":"a","alloc":}})", false},
      {R"({"node":{"name":"a","alloc":1,"growth":-}})", false},
      {R"({"node":{"name":"a","alloc":1,"growth":-1.5}})", false},
      {R"({"node":{"name":"a","alloc":1,"crtime":-01}})", false},
      {R"({"node":{"name":"a","alloc":18446744073709551616}})", false},
      {R"({"node":{"name":"a","alloc":1,"items":9223372036854775808}})", false},
      {R"({"node":{"name":"a","alloc":1,"kind":3}})", false},
      {R"({"node":{"name":"a","alloc":1,"flags":[1]}})", false},
      {R"({"node":{"name":"a","alloc":1,"children":[1]}})", false},
      {R"({"node":{"name":{"b64":"!!"},"alloc":1}})", false},
      {R"({"node":[]})", false},
      // Lines the thorough reader takes by rules of its own: which of two
      // values of a node's key wins, an absent node.
      {R"({"node":{"name":"a","alloc":1,"alloc":2}})", true},
      // A key of the line given twice is refused: which was meant (an id
      // twice could answer either request) cannot be told.
      {R"({"node":{"name":"a","alloc":1},"node":{"name":"b","alloc":1}})",
       false},
      {R"({"id":1,"ok":true,"id":2})", false},
      {R"({"node":null})", true},
      {"\xEF\xBB\xBF{}", true},
      {R"({"x":1e-400})", true},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Quick(c.line).has_value()) << c.line;
    EXPECT_EQ(Thorough(c.line).has_value(), c.thoroughReads) << c.line;
  }
  const std::string deep = std::string(R"({"x":)") +
                           std::string(kMaxLineDepth, '[') +
                           std::string(kMaxLineDepth, ']') + "}";
  EXPECT_FALSE(Quick(deep).has_value());
  EXPECT_FALSE(DecodeResponse(deep).has_value());
}

// Every byte of two replies deleted or replaced by bytes that matter to
// the grammar, and every cut: whatever the quick reader still reads, the
// thorough one reads alike.
TEST(WellFormedReplyTest, MutatedLinesNeverReadOtherwise) {
  const std::string seeds[] = {
      R"({"id":3,"node":{"h":"1:0","name":"r\u00e9","kind":"dir","alloc":)"
      R"(10,"growth":-2,"flags":["x"],"shared":false,"children":[{"name":)"
      R"({"b64":"/w=="},"alloc":2,"index":{"created":"t"}}]},"ok":true})",
      R"({"id":4,"ok":true,"stops":[{"at":"2026","now":true}],"n":-1.5e3})",
  };
  const std::string replacements =
      std::string("\"\\{}[],:0-.eEn \x01\x7F") + "\xC3\xFF";
  std::size_t read = 0;
  const auto check = [&read](const std::string& line) {
    const std::optional<ReplyParts> quick = Quick(line);
    if (!quick) return;
    ++read;
    const std::optional<ReplyParts> thorough = Thorough(line);
    ASSERT_TRUE(thorough.has_value()) << line;
    EXPECT_EQ(quick->rest, thorough->rest) << line;
    EXPECT_EQ(quick->node, thorough->node) << line;
  };
  for (const std::string& seed : seeds) {
    for (std::size_t i = 0; i < seed.size(); ++i) {
      check(seed.substr(0, i));
      check(seed.substr(0, i) + seed.substr(i + 1));
      for (const char r : replacements) {
        std::string line = seed;
        line[i] = r;
        check(line);
      }
    }
  }
  EXPECT_GT(read, 0u);
}

}  // namespace
}  // namespace brevane::kit
