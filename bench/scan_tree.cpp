// Times one scan of a folder tree through the library, the way the scan
// command walks it but without writing an index:
//
//   scan_tree PATH [WORKERS] [REPEATS]
//
// Prints one line per run: entries, folders, seconds, entries per second.
// The last line is the best run. Exit status 1 when a scan fails.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "scan/scan.h"

namespace {

using Clock = std::chrono::steady_clock;

// CPU seconds used by the whole process so far (user + system). On a busy
// machine wall time depends on the neighbours; CPU per entry much less.
double processCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scan_tree PATH [WORKERS] [REPEATS]\n");
    return 2;
  }
  brevane::scan::Options opt;
  opt.Root = argv[1];
  opt.Workers = argc > 2 ? std::atoi(argv[2]) : 0;
  int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  opt.Logf = [](const std::string& m) {
    std::fprintf(stderr, "%s\n", m.c_str());
  };
  double best = 0;
  std::int64_t entries = 0;
  for (int i = 0; i < repeats; ++i) {
    Clock::time_point start = Clock::now();
    double cpu0 = processCpuSeconds();
    auto r = brevane::scan::Scan(nullptr, opt);
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = processCpuSeconds() - cpu0;
    if (!r) {
      std::fprintf(stderr, "scan_tree: %s\n", r.error().message().c_str());
      return 1;
    }
    entries = r->Stats.Entries;
    std::printf(
        "entries %lld dirs %lld workers %d seconds %.4f rate %.0f "
        "cpu_ns_per_entry %.0f\n",
        static_cast<long long>(entries), static_cast<long long>(r->Stats.Dirs),
        r->Stats.Workers, secs, static_cast<double>(entries) / secs,
        cpu * 1e9 / static_cast<double>(std::max<std::int64_t>(entries, 1)));
    if (best == 0 || secs < best) best = secs;
    (void)r->Close();
  }
  std::printf("best entries %lld seconds %.4f rate %.0f\n",
              static_cast<long long>(entries), best,
              static_cast<double>(entries) / best);
  return 0;
}
