/*
 * Feeds literal lines to DecodeResponse and checks the fields that come out, chiefly which faults
 * refuse a line and which cost only a field. Most tests go through MustDecode, which reports a
 * refused line and carries on with an empty Response. The last two also cover equality of the
 * small records and the labels of breadcrumbs.
 */
#include "app/client/response.h"

#include <gtest/gtest.h>

#include <string>

namespace brevane::kit {
namespace {

// The macro evaluates its message only on failure, so r.error() is not called on a result that
// holds a value.
Response MustDecode(std::string_view line) {
  Result<Response> r = DecodeResponse(line);
  EXPECT_TRUE(r.has_value()) << line << ": " << r.error().message();
  return r.value_or(Response{});
}

// Unknown keys are ignored whatever their type. An array and a string are refused as JSON that is
// not an object, a lone brace as incomplete JSON.
TEST(ResponseTest, EmptyAndUnknownKeys) {
  const Response r = MustDecode(R"({"created":"x","scanning":[],"pid":3})");
  EXPECT_FALSE(r.id);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(Response::empty().node);
  EXPECT_FALSE(DecodeResponse("[1]").has_value());
  EXPECT_FALSE(DecodeResponse("\"x\"").has_value());
  EXPECT_FALSE(DecodeResponse("{").has_value());
}

// bytes is unsigned, so -1 refuses the line; dirs is a strict integer, so 1.5 and "1" do too,
// while the same "1" in the lenient dirs_done passes. The node fails for want of alloc.
TEST(ResponseTest, StrictAndLenientKeys) {
  // Lines that decode, and the field a lenient failure leaves absent.
  const struct {
    const char* line;
    bool ok;  // decodes at all
  } cases[] = {
      {R"({"id":"3","ok":true})", true},  // lenient id
      {R"({"id":3.5,"ok":true})", true},  // lenient id
      {R"({"id":3,"ok":1})", false},      // strict ok
      {R"({"id":3,"error":5})", false},   // strict error
      {R"({"event":"progress","bytes":-1})", false},
      {R"({"event":"progress","dirs":1.5})", false},
      {R"({"event":"progress","dirs":"1"})", false},
      {R"({"event":"progress","dirs_done":"1"})", true},
      {R"({"avail":"x","capacity":-1,"at":3})", true},
      {R"({"path":{"b64":"!!"}})", false},
      {R"({"ancestors":[{"h":"1:0"}]})", false},
      {R"({"node":{"name":"a"}})", false},
      {R"({"growth_base":{"fallback":false}})", true},
      {R"({"forecast":3,"indexes":[{"root":"/a"}]})", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeResponse(c.line).has_value(), c.ok) << c.line;
  }
  // The table shows only that such lines decode; this line shows that each bad lenient value
  // leaves its own field absent and that ok survives beside them.
  const Response r = MustDecode(R"({"id":"3","ok":true,"avail":"x",
      "growth_base":{"fallback":false},"dirs_done":"1"})");
  EXPECT_FALSE(r.id);
  EXPECT_EQ(r.ok, true);
  EXPECT_FALSE(r.avail);
  EXPECT_FALSE(r.growthBase);
  EXPECT_FALSE(r.dirsDone);
}

// Null counts as absent for the strict volume just as for the lenient growth_base. Decoding alone
// does not fill raw.
TEST(ResponseTest, TreeReply) {
  const Response r = MustDecode(
      R"({"id":3,"ok":true,"node":{"name":"/x","alloc":1},"volume":null,
          "growth_base":null,"index":"/s/a.bvx","created":"t"})");
  EXPECT_EQ(r.id, 3);
  ASSERT_TRUE(r.node);
  EXPECT_EQ(r.node->name, NodeName("/x"));
  EXPECT_FALSE(r.volume);
  EXPECT_FALSE(r.growthBase);
  EXPECT_EQ(r.index, "/s/a.bvx");
  EXPECT_FALSE(r.raw);
}

TEST(ResponseTest, FailedReply) {
  const Response r =
      MustDecode(R"({"id":3,"ok":false,"error":"bad handle \"x\""})");
  EXPECT_EQ(r.ok, false);
  EXPECT_EQ(r.error, "bad handle \"x\"");
}

// current_path is a string field, so the object form used for names fails to decode and, the key
// being lenient, costs nothing else.
TEST(ResponseTest, ProgressEvent) {
  const Response r = MustDecode(R"({"event":"progress","root":"/r","dirs":4,
      "entries":9,"bytes":100,"bytes_h":"100 B","dirs_done":4,
      "entries_done":9,"estimated_total":null,"eta_seconds":null,"rate":null,
      "current_path":{"b64":"/w=="},"phase":"scanning","mode":"full",
      "stalled":false})");
  EXPECT_EQ(r.event, "progress");
  EXPECT_EQ(r.root, "/r");
  EXPECT_EQ(r.dirs, 4);
  EXPECT_EQ(r.entries, 9);
  EXPECT_EQ(r.bytes, 100u);
  EXPECT_EQ(r.dirsDone, 4);
  EXPECT_EQ(r.entriesDone, 9);
  EXPECT_FALSE(r.estimatedTotal);
  EXPECT_FALSE(r.etaSeconds);
  EXPECT_FALSE(r.rate);
  EXPECT_FALSE(r.currentPath);
  EXPECT_EQ(r.phase, "scanning");
  EXPECT_EQ(r.mode, "full");
}

TEST(ResponseTest, ExplainFactsOnlyBesideAVerdict) {
  Response r = MustDecode(R"({"verdict":"safe","naive":1,"exclusive":1})");
  EXPECT_TRUE(r.explain);
  r = MustDecode(R"({"naive":1,"exclusive":1})");
  EXPECT_FALSE(r.explain);
  r = MustDecode(R"({"verdict":"safe","naive":"1","exclusive":1})");
  EXPECT_FALSE(r.explain);
  EXPECT_EQ(r.verdict, "safe");
}

// One bad entry, the 5 under 24h, costs the whole culprits map. The forecast's own avail stays
// absent although the line has a top-level avail of 10.
TEST(ResponseTest, StatusReplyKeepsWhatDecodes) {
  const Response r = MustDecode(R"({"id":1,"ok":true,
      "culprits":{"1h":{"base":"1h","total_growth":0,"culprits":[]},"24h":5},
      "forecast":{"filling":false},"avail":10,"capacity":20,
      "indexes":[{"root":{"b64":"/w=="},"path":"/s/1.bvx","created":"t",
                  "nodes":3}],
      "agent_full_disk_access":{"state":"granted","checked_at":null},
      "full_disk_access":true,"full_disk_access_known":true,
      "privacy":{"folders":[],"needs_permission":0,"unmeasured_bytes":0,
                 "full_disk_access":true}})");
  EXPECT_FALSE(r.culprits);
  ASSERT_TRUE(r.forecast);
  EXPECT_EQ(r.forecast->filling, false);
  EXPECT_FALSE(r.forecast->avail);
  EXPECT_EQ(r.avail, 10u);
  ASSERT_TRUE(r.indexes);
  EXPECT_EQ(r.indexes->at(0).root, NodeName("\xFF"));
  EXPECT_EQ(r.agentFullDiskAccess->granted(), true);
  ASSERT_TRUE(r.privacy);
  EXPECT_TRUE(r.privacy->fullDiskAccessKnown);
}

TEST(ResponseTest, NestingDeeperThan512Fails) {
  // depth must be at least 2, or the bracket count would turn negative and wrap to a huge length.
  // nested(511) puts 509 arrays inside the object, 510 containers in all; nested(600) makes 599,
  // past the limit of 512.
  const auto nested = [](int depth) {
    return std::string(R"({"x":)") + std::string(depth - 2, '[') + "1" +
           std::string(depth - 2, ']') + R"(,"id":1})";
  };
  EXPECT_TRUE(DecodeResponse(nested(511)).has_value());
  EXPECT_FALSE(DecodeResponse(nested(600)).has_value());
}

// An absent fallback is not equal to false, and the extra index key is ignored.
TEST(GrowthBaseInfoTest, DecodeAndEquality) {
  const Response r = MustDecode(
      R"({"growth_base":{"at":"2026-01-01T00:00:00Z","fallback":true,"index":"/i"}})");
  EXPECT_EQ(r.growthBase, (GrowthBaseInfo{"2026-01-01T00:00:00Z", true}));
  EXPECT_NE((GrowthBaseInfo{"a", std::nullopt}), (GrowthBaseInfo{"a", false}));
  EXPECT_EQ((GrowthBaseInfo{"a", std::nullopt}),
            (GrowthBaseInfo{"a", std::nullopt}));
}

// "/" has no last component and keeps itself as the label. The final check shows that equality
// also looks at the third field.
TEST(BreadcrumbsTest, From) {
  const auto crumbs = Breadcrumbs::from({{"1:0", NodeName("/Users/Shared")},
                                         {"1:7", NodeName("Movies")},
                                         {"1:9", NodeName("/")}});
  ASSERT_EQ(crumbs.size(), 3u);
  EXPECT_EQ(crumbs[0], (Breadcrumb{"1:0", "Shared"}));
  EXPECT_EQ(crumbs[1], (Breadcrumb{"1:7", "Movies"}));
  EXPECT_EQ(crumbs[2].label, "/");
  EXPECT_FALSE(crumbs[2].nodeID);
  EXPECT_FALSE(crumbs[2].path);
  EXPECT_TRUE(Breadcrumbs::from({}).empty());
  EXPECT_NE((Breadcrumb{"1:0", "a"}), (Breadcrumb{"1:0", "a", "id"}));
}

}  // namespace
}  // namespace brevane::kit
