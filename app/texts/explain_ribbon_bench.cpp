// The explain panel lays out its picture on every resize; the mascot's
// spring steps once per frame, and must not allocate doing it (this
// program counts every allocation it makes).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "app/chart/spring.h"
#include "app/texts/explain_ribbon.h"

namespace {
std::atomic<long> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace brevane::kit {
namespace {

void BM_ExplainLayout8Places(benchmark::State& state) {
  Instrument::ExplainInput in{
      .path = "/home/u/work", .distinct = 8e9, .exclusive = 2e9};
  for (int i = 0; i < 8; ++i) {
    in.places.push_back(
        {"/home/u/clone-" + std::to_string(i), 6e8, 1e9 + 1e8 * i});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(Instrument::explainLayout(in, 600, 1, 34, 26, 44));
  }
}
BENCHMARK(BM_ExplainLayout8Places)->Unit(benchmark::kMicrosecond);

void BM_SpringFrame(benchmark::State& state) {
  Spring s(0);
  double target = 1;
  const long before = allocations.load();
  for (auto _ : state) {
    s.step(target, 1.0 / 60, false);
    if (s.settled(target)) target = 1 - target;
    benchmark::DoNotOptimize(s.value);
  }
  // Counted from the loop alone: the framework allocates outside it.
  state.counters["allocations"] =
      static_cast<double>(allocations.load() - before);
}
BENCHMARK(BM_SpringFrame);

}  // namespace
}  // namespace brevane::kit
