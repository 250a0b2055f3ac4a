// Fixtures for the tests and benchmarks of the shared-objects file: a
// scratch folder, a stand-in index file (the writer reads only its header)
// and a writer run from a plain description of objects and references.
// Free of the test framework, so the benchmarks can use them too; set-up
// failures end the program.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bvx/format.h"
#include "bvx/shared_writer.h"
#include "files/temp_file.h"

namespace brevane::bvx::testing {

[[noreturn]] inline void Die(const std::string& what) {
  std::fprintf(stderr, "test set-up failed: %s\n", what.c_str());
  std::abort();
}

class ScratchDir {
 public:
  ScratchDir() {
    const char* base = getenv("TMPDIR");
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/bvs-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) Die("mkdtemp " + tmpl);
    path_ = tmpl;
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const {
    return path_ + "/" + name;
  }
  // Names in the folder, for checks that nothing is left behind.
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(path_)) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

 private:
  std::string path_;
};

// A 256-byte stand-in for an index file: magic and node count.
inline std::string WriteFakeIndex(const ScratchDir& dir, std::uint32_t nodes,
                                  const std::string& name = "x.bvx") {
  std::string h(256, '\0');
  std::memcpy(h.data(), "BVX1", 4);
  StoreU32(reinterpret_cast<std::uint8_t*>(h.data()) + 40, nodes);
  std::string path = dir / name;
  if (!files::WriteAtomic(path, h)) Die("write " + path);
  return path;
}

struct TestObject {
  std::uint64_t alloc = 0;
  std::uint64_t logical = 0;
  std::vector<NodeID> refs;  // referencing nodes; the first is the owner
  std::uint32_t links = 0;
  std::uint32_t flags = kObjectClone;
};

// Writes the .bvs for the objects; references are added in the required
// (node, object) order.
inline Status WriteShared(const std::string& index_path, std::uint32_t id,
                          const std::vector<TestObject>& objects,
                          SharedWriterOptions options = {}) {
  auto w = NewSharedWriter(index_path, id, options);
  if (!w) return std::unexpected(w.error());
  std::vector<std::pair<NodeID, std::uint32_t>> refs;
  for (std::uint32_t o = 0; o < objects.size(); ++o) {
    const TestObject& t = objects[o];
    if (auto s = (*w)->AddObject(t.alloc, t.logical, t.refs.at(0),
                                 static_cast<std::uint32_t>(t.refs.size()),
                                 t.links, t.flags);
        !s) {
      return s;
    }
    for (NodeID n : t.refs) refs.emplace_back(n, o);
  }
  std::sort(refs.begin(), refs.end());
  for (auto [n, o] : refs) {
    if (auto s = (*w)->AddRef(n, o); !s) return s;
  }
  return (*w)->Close();
}

inline std::string ReadAll(const std::string& path) {
  auto r = files::ReadFile(path);
  if (!r) Die(r.error().message());
  return *r;
}

}  // namespace brevane::bvx::testing
