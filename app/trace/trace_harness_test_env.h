// For the traces' tests: a world of the test's own (store, home, settings
// and caches in one scratch folder), the engine run in it to make real
// stores, and the bundle's app run in it as a child with a limit, so that a
// stuck trace fails the test in a minute instead of hanging it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::ui::testing {

struct TraceOutcome {
  std::string out, err;
  int code = -1;
  // The lines of out that begin with prefix.
  std::vector<std::string> lines(std::string_view prefix) const {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      const std::string line = out.substr(start, end - start);
      if (line.starts_with(prefix)) found.push_back(line);
      start = end + 1;
    }
    return found;
  }
  bool has(std::string_view line) const {
    return out.find(std::string(line) + "\n") != std::string::npos;
  }
};

class TraceWorld {
 public:
  TraceWorld() {
    for (const char* dir : {"store", "home", "config", "data", "cache"}) {
      std::filesystem::create_directories(path(dir));
    }
  }
  std::string path(const std::string& below) const {
    return (std::filesystem::path(tmp_.path()) / below).string();
  }
  std::string store() const { return path("store"); }
  // The test's own store, home and settings; the process's real clock.
  std::vector<std::string> env(const std::string& store) const {
    return EnvWithout(
        {"BREVANE_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
         "XDG_CACHE_HOME", "BREVANE_FAKE_NOW", "BREVANE_BIN", "DISPLAY",
         "WAYLAND_DISPLAY", "BREVANE_QA_LOG"},
        {"BREVANE_HOME=" + store, "HOME=" + path("home"),
         "XDG_CONFIG_HOME=" + path("config"), "XDG_DATA_HOME=" + path("data"),
         "XDG_CACHE_HOME=" + path("cache")});
  }
  // The engine run to its end over store; its standard output.
  std::string engine(const std::vector<std::string>& args,
                     const std::string& store) const {
    const TraceOutcome ran = app(args, store, BREVANE_BINARY);
    EXPECT_EQ(ran.code, 0) << args.front() << ": " << ran.err;
    return ran.out;
  }
  // A store of six tree stops of /Users/jorvin (the last is Now), made
  // for the real clock.
  void history(const std::string& store) const {
    engine({"query", "fixture", "--history"}, store);
  }
  void scan(const std::string& root, const std::string& store) const {
    engine({"scan", root}, store);
  }
  // The app (by default the bundle's, else program) with args over store,
  // run to its end within two minutes.
  TraceOutcome app(const std::vector<std::string>& args,
                   const std::string& store,
                   const std::string& program = BREVANE_APP) const {
    proc::RunSpec spec;
    spec.argv = {program};
    spec.argv.insert(spec.argv.end(), args.begin(), args.end());
    spec.env = env(store);
    spec.limit = std::chrono::seconds(120);
    Result<proc::RunResult> r = proc::Run(spec);
    if (!r) return {"", r.error().message(), -1};
    return {r->out, r->err, r->exited ? r->code : 128 + r->signal};
  }
  // A copy of the bundle's app without the engine beside it.
  std::string appWithoutEngine() const {
    namespace fs = std::filesystem;
    const fs::path bundle =
        fs::path(BREVANE_APP).parent_path().parent_path().parent_path();
    const fs::path copy = path("Copy/Brevane.app");
    fs::create_directories(copy / "Contents");
    fs::copy(bundle / "Contents/MacOS", copy / "Contents/MacOS",
             fs::copy_options::recursive);
    fs::copy(bundle / "Contents/Info.plist", copy / "Contents/Info.plist");
    return (copy / "Contents/MacOS/Brevane").string();
  }

 private:
  files::testing::TempDir tmp_;
};

// A run expected to fail: the app (by default the bundle's) with args over
// store ends with code and prints a line that begins with line.
struct FailureRow {
  std::vector<std::string> args;
  std::string store;
  std::string line;
  int code;
  std::string program = BREVANE_APP;
};

inline void ExpectFailures(const TraceWorld& world,
                           const std::vector<FailureRow>& rows) {
  for (const FailureRow& row : rows) {
    const TraceOutcome got = world.app(row.args, row.store, row.program);
    std::string shown = row.program + " ";
    for (const std::string& a : row.args) shown += a + " ";
    EXPECT_EQ(got.code, row.code) << shown << "\n" << got.out << got.err;
    EXPECT_FALSE(got.lines(row.line).empty()) << shown << "\n"
                                              << got.out << got.err;
  }
}

// Writes a file of size bytes, with its folders.
inline void MakeFile(const std::string& path, std::size_t size) {
  std::filesystem::create_directories(
      std::filesystem::path(path).parent_path());
  files::testing::WriteText(path, std::string(size, 'x'));
}

}  // namespace brevane::ui::testing
