/*
 * Checks the strict decoding of a `stops` reply, the check of the reply's outcome and the merged
 * time list. Decoding starts from JSON text, while the bar test fills a StopsDoc directly, so its
 * malformed times reach `bar` and `oldest` without a decoder in between.
 */
#include "app/history/stops_doc.h"

#include <gtest/gtest.h>

#include "app/client/response.h"

namespace brevane::kit {
namespace {

// For literals that do parse: the result is dereferenced unchecked.
Time At(const char* text) { return *ParseRFC3339(text); }

TEST(StopsDocTest, DecodesTheEnginesDocument) {
  // `id` and `ok` are no keys of the document and are passed over without an error.
  Result<StopsDoc> doc = StopsDoc::decode(
      R"({"id":3,"ok":true,"floor":16777216,"history_bytes":5,
          "history_budget":9,"totals":[{"at":"2026-02-01T00:00:00Z",
          "used":1,"free":null}],"stops":[{"at":"2026-02-20T10:00:00Z",
          "tree":true},{"at":"2026-03-01T11:55:00.123456789Z","now":true}]})");
  ASSERT_TRUE(doc) << doc.error().message();
  EXPECT_EQ(doc->floor, 16777216u);
  EXPECT_EQ(doc->historyBytes, 5u);
  EXPECT_EQ(doc->historyBudget, 9u);
  ASSERT_TRUE(doc->totals);
  EXPECT_EQ(doc->totals->front().used, 1u);
  // An explicit null reads as none, just as the absent `tree` below does.
  EXPECT_FALSE(doc->totals->front().free);
  EXPECT_EQ(doc->stops[1].now, true);
  EXPECT_FALSE(doc->stops[1].tree);
}

TEST(StopsDocTest, AnyBadValueFailsTheWholeDocument) {
  // Apart from the first and the last two, these are objects with one bad value each. The last is
  // cut-off JSON, which fails in the parser before a decoder runs.
  const char* bad[] = {
      R"({})",
      R"({"stops":null})",
      R"({"stops":[{"tree":true}]})",
      R"({"stops":[{"at":5}]})",
      R"({"stops":[],"floor":"16"})",
      R"({"stops":[],"floor":-1})",
      R"({"stops":[],"history_bytes":1.5})",
      R"({"stops":[{"at":"2026-03-01T00:00:00Z","tree":1}]})",
      R"({"stops":[{"at":"2026-03-01T00:00:00Z","now":"yes"}]})",
      R"({"stops":[],"totals":[{"at":"2026-03-01T00:00:00Z","used":-5}]})",
      R"({"stops":[],"totals":{}})",
      R"([])",
      R"({"stops":[)",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(StopsDoc::decode(text)) << text;
  }
}

TEST(StopsDocTest, OnlyASuccessfulReplyGivesADocument) {
  // One reply is changed step by step. Each field is put back before the next is spoiled, so every
  // refusal has a single cause.
  Response reply;
  EXPECT_FALSE(StopsDoc::of(reply)) << "no line";
  reply.raw = R"({"id":1,"ok":true,"stops":[]})";
  EXPECT_TRUE(StopsDoc::of(reply));
  reply.ok = false;
  EXPECT_FALSE(StopsDoc::of(reply));
  reply.ok = true;
  reply.error = "no index";
  EXPECT_FALSE(StopsDoc::of(reply));
  reply.error.reset();
  reply.raw = R"({"id":1,"ok":true})";
  EXPECT_FALSE(StopsDoc::of(reply));
}

TEST(StopsDocTest, BarInterleavesTotalsAndStopsByTime) {
  StopsDoc doc;
  doc.totals = std::vector<StopsDoc::Total>{
      {"2026-02-01T00:00:00Z", 1, 2},
      {"2026-02-03T00:00:00Z", std::nullopt, std::nullopt},
      {"not a time", std::nullopt, std::nullopt}};
  // Deliberately out of order. Midnight at +01:00 on the 4th is 23:00 UTC on the 3rd, so that stop
  // sorts after the one at 00:00 UTC on the 3rd. A bare date is not RFC 3339 and is dropped.
  doc.stops = {{"2026-02-03T00:00:00Z", std::nullopt, std::nullopt},
               {"2026-02-02T00:00:00.5Z", false, std::nullopt},
               {"2026-02-04T00:00:00+01:00", std::nullopt, true},
               {"2026-02-05", std::nullopt, std::nullopt}};
  const std::vector<HistoryStop> want{
      {At("2026-02-01T00:00:00Z"), false, false, std::nullopt},
      {At("2026-02-02T00:00:00.5Z"), false, false, "2026-02-02T00:00:00.5Z"},
      // A total and a stop at the same time: the total first.
      {At("2026-02-03T00:00:00Z"), false, false, std::nullopt},
      {At("2026-02-03T00:00:00Z"), true, false, "2026-02-03T00:00:00Z"},
      // The engine's own text goes back unchanged, zone and all.
      {At("2026-02-03T23:00:00Z"), true, true, "2026-02-04T00:00:00+01:00"},
  };
  EXPECT_EQ(doc.bar(), want);
  EXPECT_EQ(doc.oldest(), At("2026-02-02T00:00:00.5Z"))
      << "totals are not stops; a time that does not parse is left out";
  // Without stops there is no earliest time.
  EXPECT_FALSE(StopsDoc{}.oldest());
}

}  // namespace
}  // namespace brevane::kit
