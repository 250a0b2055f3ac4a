// Push and pop throughput of the scheduler, with every job in memory and
// with nearly every job going through the spill file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "sched/scheduler.h"

namespace brevane::sched {
namespace {

std::string SpillDir() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

// Pushes state.range(0) jobs for one worker, then pops and finishes them.
void BM_PushPop(benchmark::State& state, int memCap) {
  const int jobs = static_cast<int>(state.range(0));
  const std::string path = "/Users/someone/Library/Caches/app/0123456789";
  for (auto _ : state) {
    auto s = Scheduler::New(1, memCap, SpillDir());
    if (!s) {
      state.SkipWithError(s.error().message().c_str());
      return;
    }
    Scheduler& sc = **s;
    for (int i = 0; i < jobs; ++i) {
      sc.Push(0, Job{static_cast<std::uint32_t>(i), path, 1, 2});
    }
    while (auto job = sc.Pop(0)) {
      benchmark::DoNotOptimize(job->Node);
      sc.Done();
    }
    (void)sc.Close();
  }
  state.SetItemsProcessed(state.iterations() * jobs);
}

void BM_InMemory(benchmark::State& state) { BM_PushPop(state, 1 << 30); }
void BM_Spilled(benchmark::State& state) { BM_PushPop(state, 16); }

BENCHMARK(BM_InMemory)->Arg(100000);
BENCHMARK(BM_Spilled)->Arg(100000);

}  // namespace
}  // namespace brevane::sched
