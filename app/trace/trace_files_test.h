// Shared by the traces' tests: a folder of the test's own, small fixtures
// written into it, and a trace run with its standard output caught.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace brevane::ui::testing {

// A fresh temporary folder, removed with everything in it at the end.
struct OwnFolder {
  std::filesystem::path path;
  OwnFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "brevane-trace-XXXXXX")
            .string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~OwnFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file = path / name;
    std::ofstream(file) << text;
    return file.string();
  }
};

// A home folder of three files and nothing else: no folder to zoom into,
// and too few segments to hover.
inline constexpr char kLeavesOnly[] = R"({
  "root": "/Users/a", "avail": 100, "capacity": 1000,
  "node": {"name": "a", "kind": "dir", "alloc": 600, "h": "1:0",
           "children": [{"name": "x", "kind": "file", "alloc": 300},
                        {"name": "y", "kind": "file", "alloc": 200},
                        {"name": "z", "kind": "file", "alloc": 100}]}})";

struct Ran {
  int status = -1;
  std::string out;
};
inline Ran CaptureRun(const std::function<int()>& run) {
  ::testing::internal::CaptureStdout();
  Ran r;
  r.status = run();
  r.out = ::testing::internal::GetCapturedStdout();
  return r;
}

inline int CountOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

}  // namespace brevane::ui::testing
