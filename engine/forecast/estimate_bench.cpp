// The estimate over a year of five-minute samples (about 105,000), the
// whole-history fit, and appending one sample to a year-long history.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "forecast/estimate.h"
#include "forecast/samples.h"

namespace brevane::forecast {
namespace {

constexpr std::int64_t kNow = 1'765'000'000;

// A year of samples: a slow trend, daily waves, noise and a few bursts.
std::vector<Sample> Year() {
  std::mt19937_64 rng(1);
  std::vector<Sample> s;
  for (std::int64_t t = kNow - 365 * 86400; t <= kNow; t += 300) {
    double a = 400e9 - 0.2e9 * static_cast<double>(t - kNow) / -86400.0;
    a += 2e9 * std::sin(static_cast<double>(t) / 86400 * 6.283);
    a += static_cast<double>(rng() % 200'000'000);
    if (rng() % 5000 == 0) a -= 30e9;
    s.push_back({t, 1'000'000'000'000, static_cast<std::uint64_t>(a),
                 static_cast<std::uint64_t>(a), 1000});
  }
  return s;
}

void BM_EstimateYear(benchmark::State& state) {
  const std::vector<Sample> s = Year();
  for (auto _ : state) benchmark::DoNotOptimize(Estimate(s, kNow));
  state.counters["samples"] = static_cast<double>(s.size());
}
BENCHMARK(BM_EstimateYear)->Unit(benchmark::kMillisecond);

void BM_FitAllYear(benchmark::State& state) {
  const std::vector<Sample> s = Year();
  for (auto _ : state) benchmark::DoNotOptimize(FitAll(s, kNow));
}
BENCHMARK(BM_FitAllYear)->Unit(benchmark::kMillisecond);

void BM_AppendToYear(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() /
                          ("estimate-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::vector<Sample> s = Year();
  for (const Sample& x : s) {
    if (!appendRecord(dir, kSamplesFile, ToRecord(x)) && x.T == s[0].T) {
      state.SkipWithError("append failed");
      return;
    }
    if (x.T == s[0].T) {
      // Fill the rest in one go: appending 105,000 records one by one
      // would only time the set-up.
      break;
    }
  }
  {
    std::string bytes;
    for (std::size_t i = 1; i < s.size(); ++i) {
      for (std::uint64_t w : ToRecord(s[i])) {
        for (int b = 0; b < 8; ++b)
          bytes.push_back(static_cast<char>(w >> (8 * b)));
      }
    }
    FILE* f = std::fopen((dir + "/samples.bin").c_str(), "ab");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  std::int64_t t = kNow;
  for (auto _ : state) {
    t += 1;  // within the year: nothing to thin
    auto ok = appendRecord(dir, kSamplesFile, ToRecord(Sample{t, 1, 1, 1, 1}));
    if (!ok) state.SkipWithError(ok.error().message().c_str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_AppendToYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::forecast
