// Shared by the traces' tests: a small fixture and a trace run with its
// standard output caught.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "files/temp_dir_for_test.h"

namespace brevane::ui::testing {

// A home folder of three files and nothing else: no folder to zoom into,
// and too few segments to hover.
inline constexpr char kLeavesOnly[] = R"({
  "root": "/Users/a", "avail": 100, "capacity": 1000,
  "node": {"name": "a", "kind": "dir", "alloc": 600, "h": "1:0",
           "children": [{"name": "x", "kind": "file", "alloc": 300},
                        {"name": "y", "kind": "file", "alloc": 200},
                        {"name": "z", "kind": "file", "alloc": 100}]}})";

// The text in a file of the folder; its path.
inline std::string Written(const files::testing::TempDir& dir,
                           const std::string& name, const std::string& text) {
  const std::string path = dir.path() + "/" + name;
  files::testing::WriteText(path, text);
  return path;
}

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
