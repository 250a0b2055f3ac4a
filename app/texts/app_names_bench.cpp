// Application names among 500 desktop entries: the first lookup of an
// identifier (under 10 ms) and 1,000 lookups answered from the cache
// (under 1 ms together).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/texts/app_names.h"

namespace brevane::kit {
namespace {

namespace fs = std::filesystem;

// Writes the 500 entries to a temporary folder on construction and removes them on destruction,
// both outside the timed loops. The process id in the folder's name keeps parallel runs apart.
struct Entries {
  fs::path root = fs::temp_directory_path() /
                  ("app-names-bench-" + std::to_string(::getpid()));
  Entries() {
    fs::create_directories(root / "applications");
    for (int i = 0; i < 500; ++i) {
      std::ofstream(root / "applications" /
                    ("org.example.App" + std::to_string(i) + ".desktop"))
          << "[Desktop Entry]\nType=Application\nName=App " << i
          << "\nName[de]=Programm " << i << "\nExec=app" << i << "\n";
    }
  }
  ~Entries() { fs::remove_all(root); }
  EnvLookup env() const {
    const std::string data = root.string();
    // The lambda holds its own copy of the path, so it does not refer to the local string after
    // env() returns.
    return [data](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DATA_HOME") return data;
      if (std::string_view(name) == "XDG_DATA_DIRS") return data;
      if (std::string_view(name) == "LANG") return "de_DE.UTF-8";
      return std::nullopt;
    };
  }
};

// Builds a new book in each iteration, so the cache starts empty and the lookup has to read an
// entry. The time therefore includes reading the environment and splitting the folders.
void BM_FirstLookup(benchmark::State& state) {
  Entries entries;
  int i = 0;
  for (auto _ : state) {
    AppNameBook book(entries.env());
    benchmark::DoNotOptimize(
        book.name("org.example.App" + std::to_string(++i % 500)));
  }
}
BENCHMARK(BM_FirstLookup)->Unit(benchmark::kMicrosecond);

// The 1,000 identifiers are 500 different ones, twice over. Asking for each before the timed loop
// fills the cache, so one iteration measures 1,000 cache hits.
void BM_ThousandCachedLookups(benchmark::State& state) {
  Entries entries;
  AppNameBook book(entries.env());
  std::vector<std::string> ids;
  for (int i = 0; i < 1000; ++i) {
    ids.push_back("org.example.App" + std::to_string(i % 500));
    book.name(ids.back());
  }
  for (auto _ : state) {
    for (const std::string& id : ids) benchmark::DoNotOptimize(book.name(id));
  }
}
BENCHMARK(BM_ThousandCachedLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace brevane::kit
