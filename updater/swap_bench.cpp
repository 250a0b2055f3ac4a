// How soon the swap follows the app's exit: a child process stands for the
// app and notes the monotonic time just before it exits; the helper's wait
// and swap run as they do in an install, and the figure is the time from
// that exit to the end of the swap (the old copy removed, marks
// cleared), and, as woken_ms, to the moment the wait returns.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "files/temp_dir_for_test.h"
#include "updater/swap.h"
#include "updater/wait_exit.h"

namespace {

namespace fs = std::filesystem;

double Now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

void MakeApp(const std::string& root, int files) {
  fs::create_directories(root + "/Contents/Resources");
  for (int i = 0; i < files; ++i) {
    std::ofstream(root + "/Contents/Resources/f" + std::to_string(i))
        << std::string(4096, 'x');
  }
}

void BM_SwapAfterExit(benchmark::State& state) {
  brevane::files::testing::TempDir dir;
  const std::string app = dir.path() + "/Brevane.app";
  const std::string staged = dir.path() + "/.Brevane.app.new";
  auto* exited = static_cast<std::atomic<double>*>(
      ::mmap(nullptr, sizeof(std::atomic<double>), PROT_READ | PROT_WRITE,
             MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  MakeApp(app, static_cast<int>(state.range(0)));
  double woken = 0;
  for (auto _ : state) {
    state.PauseTiming();
    MakeApp(staged, static_cast<int>(state.range(0)));
    const pid_t child = ::fork();
    if (child == 0) {
      ::usleep(20000);
      exited->store(Now());
      ::_exit(0);
    }
    std::thread reaper([child] { ::waitpid(child, nullptr, 0); });
    state.ResumeTiming();
    if (!brevane::updater::WaitExit(child, std::chrono::seconds(10))) {
      state.SkipWithError("wait failed");
    }
    woken += Now() - exited->load();
    if (!brevane::updater::Swap(app, staged, [](const brevane::Error&) {})) {
      state.SkipWithError("swap failed");
    }
    const double latency = Now() - exited->load();
    reaper.join();
    state.SetIterationTime(latency);
  }
  // From the exit to the end of the wait: the exchange itself follows in
  // microseconds; the rest of the time is removing the old copy.
  state.counters["woken_ms"] = benchmark::Counter(
      woken * 1000 / static_cast<double>(state.iterations()));
  ::munmap(exited, sizeof(std::atomic<double>));
}
BENCHMARK(BM_SwapAfterExit)
    ->Arg(100)
    ->Arg(3000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
