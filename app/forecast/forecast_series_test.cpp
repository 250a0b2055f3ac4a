/*
 * Feeds JSON text through DecodeForecastSeries and compares the resulting records. One full
 * document covers the conversions together, and small ones then pin down the defaults, the choice
 * of the overall rate and the inputs that must be refused. Expected slopes have the opposite sign
 * to those in the JSON, and expected times are Unix seconds.
 */
#include "app/forecast/forecast_series.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

using Crossings = ForecastSeries::Crossings;

// Takes the same path as real text, so parse errors and field errors both surface as an empty
// result.
Result<ForecastSeries> Parse(const std::string& json) {
  return DecodeForecastSeries(json);
}

// A document of the engine's shape, with the keys the app ignores.
constexpr char kFilling[] = R"({
  "id": 4, "ok": true, "schema": "brevane.forecast_series/1",
  "generated_at": "2026-03-01T12:00:00Z", "generated_at_age_s": 0,
  "window": "24h", "points_requested": 500, "state": "filling",
  "hint": null, "primary_window": "6h", "primary_reason": "steady",
  "confidence": "steady", "capacity": 1000, "capacity_h": "1000 B",
  "reserve": 100, "reserve_h": "100 B", "avail": 300, "avail_h": "300 B",
  "history_span_s": 7200, "samples_in_window": 2, "points": 2,
  "samples": [
    {"t": 1772359200, "used": 600, "used_h": "600 B", "free": 410,
     "free_h": "410 B", "avail": 400, "avail_h": "400 B"},
    {"t": 1772366400, "used": 700, "free": 310, "avail": 300}],
  "crossings": {"full_at": "2026-03-01T15:00:00Z", "full_at_age_s": -10800,
                "full_in_s": 10800, "reserve_at": "now",
                "reserve_at_age_s": 0, "reserve_in_s": 0},
  "projection": {"from": "2026-03-01T12:00:00Z", "from_age_s": 0,
                 "avail": 300, "avail_h": "300 B",
                 "slope_bytes_per_hour": -100},
  "fits": {
    "1h": {"valid": false, "samples": 1, "span_s": 0,
           "slope_bytes_per_hour": -5, "full_at": null, "reserve_at": null},
    "6h": {"valid": true, "slope_bytes_per_hour": -3600,
           "full_at": "2026-03-01T15:00:00+01:00", "reserve_at": null},
    "24h": {"valid": true, "slope_bytes_per_hour": null},
    "7d": {"valid": true, "slope_bytes_per_hour": 20,
           "full_at": "2026-03-01T15:00:00.5Z"}},
  "annotations": [
    {"at": "2026-03-01T11:00:00Z", "from": "2026-03-01T10:30:00Z",
     "delta": 5, "delta_h": "+5 B", "direction": "down",
     "excluded_from_fit": true,
     "culprit": {"label": "Movies", "path": "/Users/jorvin/Movies",
                 "between": "x", "and": "y"}},
    {"at": "2026-03-01T11:10:00.25Z", "delta": 7},
    {"at": "now", "delta": -9, "culprit": {"label": "Cache"}},
    {"at": "2026-03-01T11:20:00Z", "delta": 1,
     "culprit": {"path": {"b64": "L3RtcC//"}, "label": "tmp"}},
    {"at": "2026-03-01T11:30:00Z", "delta": 2, "culprit": null}]
})";

TEST(ForecastSeriesTest, DecodesTheEnginesDocument) {
  Result<ForecastSeries> s = Parse(kFilling);
  // Stops the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(s.has_value()) << s.error().message();
  EXPECT_EQ(s->state, "filling");
  EXPECT_EQ(s->window, "24h");
  EXPECT_EQ(s->capacity, 1000);
  EXPECT_EQ(s->reserve, 100);
  ASSERT_EQ(s->samples.size(), 2u);
  EXPECT_EQ(s->samples[0], (ForecastSeries::Sample{1772359200, 600, 410, 400}));
  EXPECT_EQ(s->fit.window, "6h");
  EXPECT_EQ(s->fit.confidence, "steady");
  // The primary window's fit would give 3600, so 100 also shows that the projection takes
  // precedence.
  EXPECT_EQ(s->fit.slopePerHour, 100);  // the projection's, turned round
  // Only valid fits with a slope; the one with a fractional time keeps its
  // slope but loses that time.
  EXPECT_EQ(s->fit.slopes,
            (std::map<std::string, double>{{"6h", 3600}, {"7d", -20}}));
  // 15:00 at +01:00 is 14:00 UTC, two hours after the newest sample at 12:00 UTC; the offset has
  // to be applied. The null reserve time stays empty.
  EXPECT_EQ(s->fit.crossings.at("6h"),
            (Crossings{1772366400 + 3600 * 2, std::nullopt}));
  // The entry exists although both times are empty: `full_at` has a fraction and `reserve_at` is
  // missing. at() would throw if the fit had been left out.
  EXPECT_EQ(s->fit.crossings.at("7d"), Crossings{});
  // "now" is the newest sample's time.
  EXPECT_EQ(s->crossings, (Crossings{1772377200, 1772366400}));

  // The fractional end is dropped; a path wins over the label, and a path
  // that is not UTF-8 shows repaired.
  const std::vector<ForecastSeries::Annotation> want{
      {1772362800, 5, 1772361000, "/Users/jorvin/Movies"},
      {1772366400, -9, std::nullopt, "Cache"},
      {1772364000, 1, std::nullopt, "/tmp/\xEF\xBF\xBD"},
      {1772364600, 2, std::nullopt, std::nullopt},
  };
  // Five entries go in and four come out. They keep the document's order: the "now" entry stays
  // second although its time is later than the two after it.
  EXPECT_EQ(s->annotations, want);
}

// Null counts as absent for optional keys, so each field falls back on the default of the struct.
TEST(ForecastSeriesTest, Defaults) {
  Result<ForecastSeries> s = Parse(R"({"window":"24h","capacity":0,
      "state":null,"samples":null,"crossings":null,"projection":null})");
  ASSERT_TRUE(s.has_value()) << s.error().message();
  // Comparing whole records catches a stray value in any field, not only in those named in the
  // document.
  EXPECT_EQ(*s, (ForecastSeries{.window = "24h"}));
  EXPECT_EQ(s->state, "collecting");

  // Present crossings with both times null stay present.
  s = Parse(R"({"window":"7d","capacity":5,
      "crossings":{"full_at":null,"reserve_at":null}})");
  // An empty optional would not equal Crossings{}, so this tells present crossings without times
  // from no crossings at all.
  EXPECT_EQ(s->crossings, Crossings{});
  // "now" without samples is no time.
  s = Parse(R"({"window":"7d","capacity":5,"crossings":{"full_at":"now"},
      "annotations":[{"at":"now","delta":1}]})");
  // The crossing merely loses its time, whereas the annotation below needs its end time and
  // disappears.
  EXPECT_EQ(s->crossings, Crossings{});
  EXPECT_TRUE(s->annotations.empty());
}

// Follows the overall rate down its order of sources: the projection, the primary window's fit,
// then 0.
TEST(ForecastSeriesTest, PrimaryRate) {
  const struct {
    const char* projection;
    double want;
  } cases[] = {
      {R"({"slope_bytes_per_hour":-7})", 7},
      // Without the projection's slope, the primary window's fit.
      {R"({"slope_bytes_per_hour":null})", 50},
      {"null", 50},
  };
  for (const auto& c : cases) {
    // The document's window is 6h, but the primary window and the lone fit are 24h. A result of 50
    // can therefore come only from the primary window, not from the window being shown.
    const std::string doc =
        std::string(R"({"window":"6h","capacity":1,"primary_window":"24h",
        "fits":{"24h":{"valid":true,"slope_bytes_per_hour":-50}},
        "projection":)") +
        c.projection + "}";
    Result<ForecastSeries> s = Parse(doc);
    ASSERT_TRUE(s.has_value()) << s.error().message();
    EXPECT_EQ(s->fit.slopePerHour, c.want) << c.projection;
  }
  // A primary window without a valid fit gives 0.
  Result<ForecastSeries> s = Parse(R"({"window":"6h","capacity":1,
      "primary_window":"1h","projection":{},
      "fits":{"24h":{"valid":true,"slope_bytes_per_hour":-50}}})");
  // The projection is present but has no slope, and 1h has no fit. The 24h fit's 50 must not be
  // borrowed, since it belongs to another window.
  EXPECT_EQ(s->fit.slopePerHour, 0);
}

// Covers a bad root, missing required keys and wrong types at each level of nesting. From the
// `state` entry on, `window` and `capacity` are valid, so the refusal has to come from the other
// value. The fit with a numeric `full_at` is refused although it lacks `valid`: types are checked
// before unusable fits are skipped.
TEST(ForecastSeriesTest, RefusesBadDocuments) {
  for (const char* bad : {
           "",
           "[1]",
           R"({"capacity":1})",
           R"({"window":"24h"})",
           R"({"window":"24h","capacity":"1"})",
           R"({"window":7,"capacity":1})",
           R"({"window":"24h","capacity":1,"state":3})",
           R"({"window":"24h","capacity":1,"samples":[{"t":1,"used":1,
               "free":1}]})",
           R"({"window":"24h","capacity":1,"samples":{}})",
           R"({"window":"24h","capacity":1,"fits":{"6h":3}})",
           R"({"window":"24h","capacity":1,"fits":{"6h":{"valid":1}}})",
           R"({"window":"24h","capacity":1,"fits":{"6h":{"full_at":5}}})",
           R"({"window":"24h","capacity":1,"projection":3})",
           R"({"window":"24h","capacity":1,"crossings":{"full_at":1}})",
           R"({"window":"24h","capacity":1,"annotations":[{"delta":1}]})",
           R"({"window":"24h","capacity":1,"annotations":[{"at":"now"}]})",
           R"({"window":"24h","capacity":1,"annotations":[{"at":"now",
               "delta":1,"culprit":{"path":{"b64":"!"}}}]})",
           R"({"window":"24h","capacity":1,"annotations":[{"at":"now",
               "delta":1,"culprit":{"label":4}}]})",
       }) {
    // Prints the document on failure, which tells the cases of the loop apart.
    EXPECT_FALSE(Parse(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace brevane::kit
