// Helpers of the table tests: a scratch folder, a small sealed tree and
// listing records of shared files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "bridge/record.h"
#include "spool/file.h"
#include "tree/tree.h"

namespace brevane::account::testing {

class TempDir {
 public:
  TempDir() {
    std::string tmpl = spool::SpillDir() + "/account-test-XXXXXX";
    path_ = ::mkdtemp(tmpl.data()) ? tmpl : "";
  }
  ~TempDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A hard-linked regular file; name must outlive the record.
inline bridge::Record HardLink(std::string_view name, std::uint64_t fileID,
                               std::uint32_t links, std::uint64_t alloc) {
  bridge::Record r;
  r.Name = Bytes(name);
  r.Kind = bridge::kKindFile;
  r.FileID = fileID;
  r.Crtime = 1'700'000'000'123'456'789;
  r.LinkCount = links;
  r.Alloc = alloc;
  r.Logical = alloc - 1;
  r.Valid = bridge::kValidIdentity | bridge::kValidAlloc |
            bridge::kValidLogical | bridge::kValidLinkCount |
            bridge::kValidExtFlags;
  return r;
}

// A whole-file clone of clone group cloneID.
inline bridge::Record Clone(std::string_view name, std::uint64_t fileID,
                            std::uint64_t cloneID, std::uint64_t alloc,
                            std::uint32_t links = 1) {
  bridge::Record r = HardLink(name, fileID, links, alloc);
  r.CloneID = cloneID;
  r.ExtFlags = bridge::kExtMayShareBlocks | bridge::kExtSharesAllBlocks;
  r.Valid |= bridge::kValidCloneID;
  return r;
}

// Seals every row, so resolution may add along ancestor chains.
inline void SealAll(tree::Tree& t) {
  for (tree::NodeID id = 0; id < t.Len(); ++id) {
    t.SetDirectSizes(id, {}, 0, 0);
    t.Seal(id);
  }
}

}  // namespace brevane::account::testing
