// Scratch folders and small trees for the end-to-end scan tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/temp_dir_for_test.h"

namespace brevane::e2e {

using TempDir = files::testing::TempDir;

inline void WriteFile(const std::filesystem::path& p, std::size_t bytes) {
  std::ofstream(p) << std::string(bytes, 'x');
}

// dirs folders of files files each, below root/tree; returns the tree.
inline std::string MakeTree(const std::string& root, int dirs, int files) {
  const std::filesystem::path tree = std::filesystem::path(root) / "tree";
  for (int d = 0; d < dirs; ++d) {
    const std::filesystem::path dir = tree / ("d" + std::to_string(d));
    std::filesystem::create_directories(dir);
    for (int f = 0; f < files; ++f) {
      WriteFile(dir / ("f" + std::to_string(f)), 100 + f);
    }
  }
  return tree.string();
}

}  // namespace brevane::e2e
