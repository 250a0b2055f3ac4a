// Test support: small but complete index files on disk, and a fresh
// temporary directory per test.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "crc32c/crc32c.h"
#include "files/temp_dir_for_test.h"
#include "files/temp_file.h"
#include "gtest/gtest.h"

namespace brevane::store::testing {

// A directory under $TMPDIR (else /tmp) removed with everything in it.
using TempDir = files::testing::TempDir;

inline void PutLE(std::string& out, std::uint64_t v, int width) {
  for (int i = 0; i < width; ++i)
    out.push_back(static_cast<char>(v >> (8 * i)));
}

inline void Align8(std::string& out) {
  while (out.size() % 8 != 0) out.push_back('\0');
}

// The bytes of an index of one childless root directory.
inline std::string IndexBytes(const std::string& root, std::int64_t created_ns,
                              std::array<std::uint8_t, 16> volume = {}) {
  std::string names;  // dictionary: one name, the root's
  PutLE(names, 1, 4);
  PutLE(names, 0, 4);
  PutLE(names, root.size(), 4);
  names += root;
  std::string blocks;  // one block: {0, 0}
  PutLE(blocks, 0, 8);
  PutLE(blocks, 0, 4);
  // ChildCount 0, name 0, FileID 0, Crtime 0, Sub (4 zeros), flags 0,
  // presence mask 0.
  std::string records(9, '\0');
  std::string stats = "{}";
  const std::string sections[5] = {root, names, blocks, records, stats};

  std::string file(256, '\0');
  std::memcpy(file.data(), "BVX1", 4);
  std::string header_fields;
  for (int i = 0; i < 5; ++i) {
    Align8(file);
    std::string d;
    PutLE(d, file.size(), 8);
    PutLE(d, sections[i].size(), 8);
    PutLE(d, crc32c::Value(sections[i]), 4);
    PutLE(d, 0, 4);
    std::memcpy(file.data() + 64 + 24 * i, d.data(), d.size());
    file += sections[i];
  }
  std::string fixed;
  PutLE(fixed, 1, 2);    // version
  PutLE(fixed, 256, 2);  // header size
  std::memcpy(file.data() + 4, fixed.data(), 4);
  std::memcpy(file.data() + 16, volume.data(), 16);
  std::string rest;
  PutLE(rest, static_cast<std::uint64_t>(created_ns), 8);
  PutLE(rest, 1, 4);    // node count
  PutLE(rest, 128, 2);  // nodes per block
  rest.push_back(100);  // file coverage
  rest.push_back(1);
  PutLE(rest, 1, 4);  // large divisor
  PutLE(rest, 0, 8);  // large file floor
  std::memcpy(file.data() + 32, rest.data(), rest.size());
  std::uint32_t crc = crc32c::Value(file.data(), 256);
  std::string id;
  PutLE(id, crc, 4);
  std::memcpy(file.data() + 12, id.data(), 4);
  return file;
}

inline void WriteIndex(const std::string& path, const std::string& root,
                       std::int64_t created_ns,
                       std::array<std::uint8_t, 16> volume = {}) {
  ASSERT_TRUE(files::WriteAtomic(path, IndexBytes(root, created_ns, volume),
                                 0600, false)
                  .has_value());
}

inline void WriteText(const std::string& path, std::string_view text) {
  ASSERT_TRUE(files::WriteAtomic(path, text, 0600, false).has_value());
}

inline bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace brevane::store::testing
