// The forecast command's whole cost on a year of five-minute samples (about
// 105,000): reading samples.bin, the estimate and the forecast object; and
// the series document over the whole history (`--window all`).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "cli/json.h"
#include "forecast/samples.h"
#include "report/forecast_object.h"
#include "report/forecast_series.h"

namespace brevane::report {
namespace {

constexpr std::int64_t kNow = 1'765'000'000;

// A store holding a year of samples: a slow trend, daily waves, noise and
// a few bursts. Made once per process.
const std::string& YearStore() {
  static const std::string dir = [] {
    const std::string d = std::filesystem::temp_directory_path() /
                          ("forecast-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    std::string bytes = "BVS1";
    bytes.append("\x01\0\0\0", 4);
    std::mt19937_64 rng(1);
    for (std::int64_t t = kNow - 365 * 86400; t <= kNow; t += 300) {
      double a = 400e9 + 0.2e9 * static_cast<double>(kNow - t) / 86400.0;
      a += 2e9 * std::sin(static_cast<double>(t) / 86400 * 6.283);
      a += static_cast<double>(rng() % 200'000'000);
      if (rng() % 5000 == 0) a -= 30e9;
      const forecast::Record r = forecast::ToRecord(
          forecast::Sample{t, 1'000'000'000'000, static_cast<std::uint64_t>(a),
                           static_cast<std::uint64_t>(a), 1000});
      for (std::uint64_t w : r) {
        for (int i = 0; i < 8; ++i)
          bytes.push_back(static_cast<char>(w >> (8 * i)));
      }
    }
    std::ofstream(d + "/samples.bin", std::ios::binary) << bytes;
    ::setenv("BREVANE_HOME", d.c_str(), 1);
    return d;
  }();
  // Registered once the folder's name is built, so it is removed before
  // the name itself is destroyed at exit.
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    });
    return true;
  }();
  (void)cleanup;
  return dir;
}

const cli::Time kAt{std::chrono::seconds(kNow)};

void BM_ForecastJSONYear(benchmark::State& state) {
  YearStore();
  for (auto _ : state) {
    auto e = loadForecast(kAt);
    if (!e) {
      state.SkipWithError(e.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(cli::DumpJSON(forecastContract(kAt, *e), true));
  }
}
BENCHMARK(BM_ForecastJSONYear)->Unit(benchmark::kMillisecond);

void BM_SeriesAllYear(benchmark::State& state) {
  YearStore();
  for (auto _ : state) {
    auto doc = forecastSeries("all", 500, kAt);
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(cli::DumpJSON(*doc, true));
  }
}
BENCHMARK(BM_SeriesAllYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::report
