// One build of the forecast graph: decoding a reply of 500 samples (the
// most the app asks for) with its fits and 20 jumps, then every mark and
// text the graph draws from it.
#include <benchmark/benchmark.h>
#include <fmt/chrono.h>

#include <ctime>
#include <string>

#include "app/forecast/forecast_axis.h"
#include "app/forecast/forecast_chart.h"

namespace brevane::kit {
namespace {

namespace FC = ForecastChart;

// Unix seconds, fixed so that each run builds the same reply; the sample times, fit dates and ages
// are offsets from it.
constexpr double kNow = 1772366400;
constexpr double kCapacity = 2e12;

std::string Time(double t) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}",
                     fmt::gmtime(static_cast<std::time_t>(t)));
}

// A month of history thinned to 500 samples, as the engine writes it.
std::string Reply() {
  Json samples = Json::array();
  for (int i = 0; i < 500; ++i) {
    // Oldest first: sample 0 lies 499 * 5184 = 2,586,816 seconds back, just under 30 days, and
    // sample 499 falls exactly on kNow, so the last sample is the present.
    const double t = kNow - (499 - i) * 5184.0;
    // A rise of 1e9 per sample with a seven-step ripple: neighbours differ by +1.3e9, or by -8e8
    // where i % 7 wraps from 6 to 0.
    const double used = 1.2e12 + i * 1e9 + (i % 7) * 3e8;
    samples.push_back({{"t", static_cast<long long>(t)},
                       {"used", used},
                       {"used_h", "1.1 TiB"},
                       {"free", kCapacity - used + 1e9},
                       {"free_h", "745 GiB"},
                       {"avail", kCapacity - used},
                       {"avail_h", "745 GiB"}});
  }
  Json fits = Json::object();
  for (const char* w : {"1h", "6h", "24h", "7d", "all"}) {
    // The std::string makes this compare characters; two char pointers would compare addresses.
    // Ages count back from kNow, so the times ahead of it carry negative ones.
    fits[w] = {{"valid", std::string(w) != "1h"},
               {"samples", 40},
               {"span_s", 86400},
               {"slope_bytes_per_hour", -3.5e8},
               {"slope_per_day_h", "-7.8 GiB/day"},
               {"full_at", Time(kNow + 2.3e6)},
               {"full_at_age_s", -2300000},
               {"reserve_at", Time(kNow + 2e6)},
               {"reserve_at_age_s", -2000000}};
  }
  Json annotations = Json::array();
  for (int i = 0; i < 20; ++i) {
    // The steps run from 2,500,000 to 220,000 seconds before kNow, inside the sampled month. At
    // 120,000 seconds apart they stay separate groups under the 1800-second settle time passed to
    // jumps.
    const double at = kNow - 2.5e6 + i * 120000.0;
    // Falls of 6 GiB and rises of 7 GiB both clear the 5 GiB threshold the benchmark passes to
    // jumps.
    annotations.push_back({{"at", Time(at)},
                           {"at_age_s", kNow - at},
                           {"from", Time(at - 300)},
                           {"from_age_s", kNow - at + 300},
                           {"delta", (i % 3 == 0 ? -6.0 : 7.0) * 1073741824},
                           {"delta_h", "+7 GiB"},
                           {"direction", "down"},
                           {"excluded_from_fit", true},
                           {"culprit",
                            {{"label", "Movies"},
                             {"path", "/home/jorvin/Movies"},
                             {"between", "a"},
                             {"and", "b"}}}});
  }
  const Json doc = {
      {"id", 9},
      {"ok", true},
      {"schema", "brevane.forecast_series/1"},
      {"generated_at", Time(kNow)},
      {"window", "all"},
      {"points_requested", 500},
      {"state", "filling"},
      {"hint", nullptr},
      {"primary_window", "24h"},
      {"confidence", "steady"},
      {"capacity", kCapacity},
      {"reserve", 1e11},
      {"avail", 8e11},
      {"samples_in_window", 8640},
      {"points", 500},
      {"samples", samples},
      {"crossings",
       {{"full_at", Time(kNow + 2.3e6)}, {"reserve_at", Time(kNow + 2e6)}}},
      {"projection", {{"from", Time(kNow)}, {"slope_bytes_per_hour", -3.5e8}}},
      {"fits", fits},
      {"annotations", annotations}};
  return doc.dump();
}

// The reply, calendar and window list are made once before the loop, so their cost stays out of
// the timing.
void BM_ForecastGraph(benchmark::State& state) {
  const std::string reply = Reply();
  const Calendar calendar = *Calendar::named("Europe/London");
  const std::vector<std::string> windows{"24h", "7d"};
  for (auto _ : state) {
    const Result<ForecastSeries> decoded = DecodeForecastSeries(reply);
    const ForecastSeries& s = *decoded;
    const std::string shown = "all";
    // segment and fan come back empty unless until lies after the last sample, here kNow.
    const double until = kNow + FC::horizon;
    const FC::Trend trend = FC::trend(s, shown);
    const FC::Trend badge = FC::badge(s, shown);
    const FC::Projection p = FC::projection(s, trend);
    const FC::Projection pb = FC::projection(s, badge);
    const auto seg = FC::segment(s, trend, until);
    const auto fanSet = FC::fanWindows(s, shown);
    const auto fan = FC::fan(s, until, 24, fanSet);
    const std::string legend = FC::fanLegend(fanSet);
    const FC::Range used = FC::yDomain(s, windows, until, false);
    const FC::Range free = FC::yDomain(s, windows, until, true);
    const ForecastAxis axis(s.samples.front().t, kNow, until, false);
    // Summing gives every position a use, so the compiler can't drop the 500 calls.
    double xs = 0;
    for (const ForecastSeries::Sample& sample : s.samples)
      xs += axis.x(sample.t);
    const auto ticks = axis.historyTicks(4);
    // p.fullAt and p.reserveAt are dereferenced, so the reply must describe a drive that fills:
    // projection leaves both empty for a flat or falling trend with no known full time.
    const std::string texts[] = {
        FC::windowLabel(shown),
        FC::headline(p, kNow, trend.window),
        FC::outlook(pb, kNow),
        FC::badgeWindow(s, shown, kNow).value_or(""),
        FC::crossingLabel("full", *p.fullAt, kNow, calendar),
        FC::crossingLabel("reserve", *p.reserveAt, kNow, calendar),
        FC::offChartLabel(*p.fullAt, calendar),
        FC::span(kNow - s.samples.front().t),
    };
    // No culprits are needed: while the series has annotations, jumps takes names from them and
    // never reads this list.
    const auto jumps = FC::jumps(s, 5368709120.0, {}, 1800);
    const auto readout = FC::readout(s, kNow - 3600);
    benchmark::DoNotOptimize(seg);
    benchmark::DoNotOptimize(fan);
    benchmark::DoNotOptimize(used);
    benchmark::DoNotOptimize(free);
    benchmark::DoNotOptimize(xs);
    benchmark::DoNotOptimize(ticks);
    benchmark::DoNotOptimize(texts);
    benchmark::DoNotOptimize(jumps);
    benchmark::DoNotOptimize(readout);
    benchmark::DoNotOptimize(FC::historyDays(s) + FC::enoughHistory(s));
  }
}
BENCHMARK(BM_ForecastGraph)->Unit(benchmark::kMicrosecond);

// The decode alone, the larger share of the build.
void BM_ForecastDecode(benchmark::State& state) {
  // The same reply as in the full build, so the difference between the two timings is roughly the
  // cost of the marks and texts.
  const std::string reply = Reply();
  for (auto _ : state) {
    benchmark::DoNotOptimize(DecodeForecastSeries(reply));
  }
}
BENCHMARK(BM_ForecastDecode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::kit
