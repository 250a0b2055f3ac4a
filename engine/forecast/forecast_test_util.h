// Test support: a fresh temporary directory and whole-file helpers.
#pragma once

#include <string>

#include "files/temp_dir_for_test.h"

namespace brevane::forecast::testing {

using files::testing::TempDir;

inline std::string Slurp(const std::string& path) {
  return files::testing::ReadText(path);
}

inline void Spit(const std::string& path, const std::string& bytes) {
  files::testing::WriteText(path, bytes);
}

}  // namespace brevane::forecast::testing
