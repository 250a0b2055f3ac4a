// External sort throughput and memory. Arguments: input MiB, record bytes,
// memory budget MiB. BREVANE_SORT_BENCH_MB replaces the input size of
// every case, for quick runs ("BREVANE_SORT_BENCH_MB=64").
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "files/temp_file.h"
#include "spool/file.h"
#include "spool/sort.h"

namespace brevane::spool {
namespace {

std::int64_t InputMiB(std::int64_t registered) {
  const char* env = std::getenv("BREVANE_SORT_BENCH_MB");
  if (env && *env) return std::atoll(env);
  return registered;
}

double PeakRssBytes() {
  struct rusage ru;
  ::getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_maxrss) * 1024.0;  // KiB on Linux
}

// Random records streamed to a scratch file 1 MiB at a time, so making
// the input does not raise the peak it is meant to measure.
File MakeInput(std::int64_t bytes, std::size_t record) {
  auto f = Temp(SpillDir());
  if (!f) std::abort();
  std::mt19937_64 rng(42);
  std::vector<std::uint64_t> chunk((1 << 20) / 8);
  std::int64_t whole = bytes / static_cast<std::int64_t>(record) *
                       static_cast<std::int64_t>(record);
  for (std::int64_t done = 0; done < whole;) {
    for (auto& w : chunk) w = rng();
    auto n = static_cast<std::size_t>(
        std::min<std::int64_t>(whole - done, 1 << 20) /
        static_cast<std::int64_t>(record) * static_cast<std::int64_t>(record));
    if (n == 0) n = static_cast<std::size_t>(whole - done);
    if (!files::WriteFd(f->fd(), chunk.data(), n)) std::abort();
    done += static_cast<std::int64_t>(n);
  }
  return std::move(*f);
}

void BM_SortContext(benchmark::State& state) {
  const std::int64_t bytes = InputMiB(state.range(0)) << 20;
  const auto record = static_cast<std::size_t>(state.range(1));
  const std::int64_t budget = state.range(2) << 20;
  File input = MakeInput(bytes, record);
  Compare compare = CompareBytes(record);
  SortStats stats;
  for (auto _ : state) {
    auto out =
        SortContext(nullptr, input.fd(), SpillDir(),
                    static_cast<std::int64_t>(record), budget, compare, &stats);
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["input_MiB"] = static_cast<double>(bytes >> 20);
  state.counters["records"] = static_cast<double>(bytes) / record;
  state.counters["runs"] = static_cast<double>(stats.runs);
  state.counters["merges"] = static_cast<double>(stats.merges.size());
  state.counters["peak_rss_MiB"] = PeakRssBytes() / (1 << 20);
}

BENCHMARK(BM_SortContext)
    ->ArgNames({"MiB", "record", "budget_MiB"})
    ->Args({64, 16, 4})
    ->Args({1024, 16, 64})
    ->Args({1024, 24, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace brevane::spool
