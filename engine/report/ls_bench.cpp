// ls of one wide folder: 200,000 small files and 1,000 subfolders, listed
// live without an index. The peak resident size is reported beside the
// time: the listing holds at most 1000 files whatever the folder's width.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "report/ls.h"

namespace brevane::report {
namespace {

const std::string& WideFolder() {
  static const std::string dir = [] {
    const std::string d = std::filesystem::temp_directory_path() /
                          ("ls-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(d + "/wide");
    for (int i = 0; i < 200'000; ++i) {
      const std::string f = d + "/wide/file-" + std::to_string(i);
      const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0600);
      if (fd >= 0) {
        (void)!::write(fd, "0123456789", static_cast<std::size_t>(i % 10));
        ::close(fd);
      }
    }
    for (int i = 0; i < 1000; ++i) {
      std::filesystem::create_directory(d + "/wide/dir-" + std::to_string(i));
    }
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

void BM_LsWideFolder(benchmark::State& state) {
  const std::string& d = WideFolder();
  std::size_t rows = 0;
  for (auto _ : state) {
    auto doc = listLive(d + "/staging", d + "/wide", {});
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    rows = doc->Rows.size();
    benchmark::DoNotOptimize(lsText(*doc));
  }
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["max_rss_MiB"] = static_cast<double>(ru.ru_maxrss) / 1024;
}
BENCHMARK(BM_LsWideFolder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brevane::report
