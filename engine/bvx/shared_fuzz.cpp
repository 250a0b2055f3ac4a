// Fuzzes the shared-objects reader: the input becomes a .bvs opened for a
// fixed index id and node count, verified, and read in every way the
// engine reads one. Any crash, hang or sanitizer report is a bug; errors
// are the expected outcome.
//
// Random bytes rarely survive the checksums, so when the input's first
// byte is odd the harness stamps the expected id and node count and fixes
// every checksum before writing, which lets the fuzzer reach the decoders.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bvx/format.h"
#include "bvx/shared.h"
#include "bvx/shared_reader.h"
#include "crc32c/crc32c.h"
#include "files/temp_file.h"

namespace {

using namespace brevane;
using namespace brevane::bvx;

constexpr std::uint32_t kID = 0x1234ABCD;
constexpr std::uint32_t kNodes = 40;

void FixUp(std::string& f) {
  auto* h = reinterpret_cast<std::uint8_t*>(f.data());
  StoreU32(h + kSharedOffID, kID);
  StoreU32(h + kSharedOffNodes, kNodes);
  for (int k = 0; k < kSharedSections; ++k) {
    std::uint8_t* e = h + kSharedOffSections + kSharedSectionEntry * k;
    std::uint64_t off = LoadU64(e), len = LoadU64(e + 8);
    if (off <= f.size() && len <= f.size() - off) {
      StoreU32(e + 16, crc32c::Value(h + off, len));
    }
  }
  StoreU32(h + kSharedOffHeaderCRC, 0);
  StoreU32(h + kSharedOffHeaderCRC, crc32c::Value(h, kSharedHeaderSize));
}

std::string ScratchPath() {
  static const std::string path = [] {
    const char* base = getenv("TMPDIR");
    std::string tmpl =
        std::string(base && *base ? base : "/tmp") + "/bvs-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    return tmpl + "/x.bvs";
  }();
  return path;
}

void ReadEverything(const std::string& path) {
  SharedSide side(path, kID, kNodes);
  (void)side.checkSharedCRCs();
  auto n = side.SharedLen();
  if (!n) return;
  for (std::uint32_t i = 0; i < *n && i < 4096; ++i) (void)side.SharedObject(i);
  const SharedObjects& s = *side.objects();
  std::vector<std::uint32_t> ids;
  for (NodeID node = 0; node <= kNodes; node += 7) {
    GroupCursor g = s.refsFrom(s.refBlock(node));
    while (g.next(ids)) {
    }
    (void)g.status();
  }
  std::vector<NodeID> refs;
  for (std::uint32_t i = 0; i < *n && i < 4096; ++i) {
    (void)s.objectRefsOf(i, refs, kNodes);
  }
  std::unordered_map<std::uint32_t, std::uint64_t> allocs;
  for (std::uint32_t i = 0; i < *n && i < 64; ++i) allocs.emplace(i, 0);
  (void)s.fillAllocs(allocs);
  (void)side.VerifyShared();
  (void)side.ForEachObjectRefs(
      [](std::uint32_t, std::span<const NodeID>) -> Status { return {}; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  std::string f(reinterpret_cast<const char*>(data), size);
  if (size >= kSharedHeaderSize && (data[0] & 1)) {
    f[0] = 'B';
    FixUp(f);
  }
  const std::string& path = ScratchPath();
  ::unlink(path.c_str());
  if (!files::WriteAtomic(path, f, 0600, /*sync=*/false)) return 0;
  ReadEverything(path);
  return 0;
}
