/*
 * Checks the decoding of forecasts and growth reports, and the wording of a report's total. The
 * decoding tests go from JSON to records; the wording test builds reports in place and changes
 * their roots and culprits between calls, so the order of its steps matters.
 */
#include "app/records/growth_records.h"

#include <gtest/gtest.h>

#include <limits>

namespace brevane::kit {
namespace {

TEST(ForecastTest, Decode) {
  Result<Forecast> f = DecodeAs<Forecast>(Json::parse(R"({"filling":false})"));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(*f, (Forecast{.filling = false}));
  f = DecodeAs<Forecast>(Json::parse(R"({"eta_full_s":null,"windows":[]})"));
  EXPECT_FALSE(f->etaFullS);
  // Zero must stay distinct from absent: null above leaves the field empty, while 0 is a real
  // value.
  f = DecodeAs<Forecast>(Json::parse(R"({"eta_full_s":0})"));
  EXPECT_EQ(f->etaFullS, 0.0);
  EXPECT_FALSE(DecodeAs<Forecast>(Json::parse(R"({"severity":"warn"})")));
  EXPECT_FALSE(DecodeAs<Forecast>(Json::parse(R"({"avail":-1})")));
}

TEST(GrowthReportTest, Decode) {
  Result<GrowthReport> r = DecodeAs<GrowthReport>(Json::parse(R"({
      "base":"24h","base_s":86400,"total_growth":5,"volume":null,
      "culprits":[{"kind":"unaccounted","label":"outside indexed directories",
                   "path":null,"delta":5,"delta_h":"+5 B"},
                  {"kind":"dir","label":"x","path":{"b64":"/w=="},"delta":1,
                   "delta_h":"+1 B","spread":true,"growing_children":2,
                   "top_children":[{"path":"/a","delta":1,"delta_h":"+1 B",
                                    "approx":true}]}]})"));
  ASSERT_TRUE(r.has_value()) << r.error().message();
  EXPECT_FALSE(r->culprits[0].path);
  // The Base64 text stands for the single byte 0xFF, which is never valid UTF-8, so the name must
  // keep raw bytes.
  EXPECT_EQ(r->culprits[1].path, NodeName("\xFF"));
  EXPECT_EQ(r->culprits[1].topChildren->size(), 1u);
  EXPECT_FALSE(r->hasHistory());
  EXPECT_FALSE(r->anyUnsure());

  // In order: no culprits, a culprit without its label, a name that is not Base64, and a compared
  // root without its root.
  for (const char* bad : {
           R"({"base":"1h","total_growth":0})",
           R"({"base":"1h","total_growth":0,"culprits":[{"kind":"dir",
               "delta":1,"delta_h":"+1 B"}]})",
           R"({"base":"1h","total_growth":0,"culprits":[{"kind":"dir",
               "label":"x","path":{"b64":"!"},"delta":1,"delta_h":"+1 B"}]})",
           R"({"base":"1h","total_growth":0,"culprits":[],"roots":[{}]})",
       }) {
    EXPECT_FALSE(DecodeAs<GrowthReport>(Json::parse(bad)).has_value()) << bad;
  }
}

TEST(GrowthReportTest, TotalText) {
  GrowthReport r{.base = "24h", .totalGrowth = 1500000000};
  EXPECT_EQ(r.totalText(), "+1.5 GB");
  r.roots = std::vector<GrowthReport::Compared>{{NodeName("/a"), false}};
  EXPECT_TRUE(r.hasHistory());
  EXPECT_FALSE(r.anyUnsure());
  r.roots->push_back({NodeName("/b"), true});
  EXPECT_EQ(r.totalText(), "\u2248 +1.5 GB");
  // A fresh report drops the roots set above, so the mark here can come only from the culprit.
  r = GrowthReport{.totalGrowth = 0};
  r.culprits.push_back(Culprit{.kind = "dir", .unsure = true});
  EXPECT_EQ(r.totalText(), "\u2248 0 B");
  // The magnitude of this value, 2^63, does not fit in a signed 64-bit integer, so negating it as
  // one would overflow.
  r = GrowthReport{.totalGrowth = std::numeric_limits<std::int64_t>::min()};
  EXPECT_EQ(r.totalText(), "\u22129.2 EB");
}

}  // namespace
}  // namespace brevane::kit
