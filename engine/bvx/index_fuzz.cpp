// Fuzz target for the readers of index files (.bvx) and sidecars (.bvi).
// Each input is tried as it is and once more with its checksums made
// right, so mutations also reach the decoders behind the CRC checks.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bvx/format.h"
#include "bvx/inc.h"
#include "bvx/reader.h"
#include "crc32c/crc32c.h"
#include "files/temp_file.h"

namespace {

using namespace brevane::bvx;

// Never destroyed, so the exit handler that removes it can still read it.
const std::string& WorkDir() {
  static const std::string& dir = *[] {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp.
    auto* tmpl = new std::string(std::string(base && *base ? base : "/tmp") +
                                 "/bvx-fuzz-XXXXXX");
    if (::mkdtemp(tmpl->data()) == nullptr) std::abort();
    // The handler runs at exit, after dir has been set, so its call to WorkDir() only returns the
    // path. The error_code form keeps a failed removal from throwing there.
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(WorkDir(), ec);
    });
    return tmpl;
  }();
  return dir;
}

void Put(const std::string& path, const std::string& bytes) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  // Going on after a failed write would test the wrong bytes, so the run stops.
  if (fd < 0) std::abort();
  if (!brevane::files::WriteFd(fd, bytes.data(), bytes.size())) std::abort();
  ::close(fd);
}

// Recomputes the section and header CRCs of an index-shaped input.
std::string FixIndexCRCs(std::string b) {
  // The header CRC covers 256 bytes, and all five section entries lie within them.
  if (b.size() < 256) return b;
  auto* p = reinterpret_cast<std::uint8_t*>(b.data());
  for (int i = 0; i < 5; ++i) {
    std::uint8_t* d = p + 64 + 24 * i;
    const std::uint64_t off = LoadU64(d);
    const std::uint64_t len = LoadU64(d + 8);
    // Comparing len with what is left after off avoids a sum that could wrap. A section that
    // points outside the input keeps its old CRC.
    if (off <= b.size() && len <= b.size() - off) {
      StoreU32(d + 16, brevane::crc32c::Value(p + off, len));
    }
  }
  // The header CRC comes last because it covers the section CRCs just stored, and its own field
  // counts as zero while it is computed.
  StoreU32(p + 12, 0);
  StoreU32(p + 12, brevane::crc32c::Value(p, 256));
  return b;
}

std::string FixIncCRC(std::string b) {
  if (b.size() < 4) return b;
  auto* p = reinterpret_cast<std::uint8_t*>(b.data());
  StoreU32(p + b.size() - 4, brevane::crc32c::Value(p, b.size() - 4));
  return b;
}

// Results are mostly dropped: an error is a valid outcome for random bytes, and the target looks
// for crashes.
void TryIndex(const std::string& path) {
  auto x = Index::Open(path);
  if (!x) return;
  std::vector<std::string> names;
  std::uint64_t sum = 0;
  (void)x->Walk([&](NodeID id, const Dir& d) {
    for (std::uint8_t c : d.Name) sum += c;
    for (const LargeFile& f : d.Large) {
      for (std::uint8_t c : f.Name) sum += c;
    }
    if (id > 0 && id < 4) names.emplace_back(AsText(d.Name));
    return id < 5000;
  });
  const NodeID n = x->Len();
  const NodeID probes[] = {0, 1, n / 2, n - 1, n, 127, 128};
  for (NodeID id : probes) {
    (void)x->Node(id);
    (void)x->Parent(id);
    (void)x->Ancestors(id);
    (void)x->Children(id, 0, 2);
  }
  std::vector<Bytes> path_parts;
  for (const std::string& s : names) path_parts.push_back(AsBytes(s));
  (void)x->Resolve(path_parts);
  (void)x->Wumps();
  (void)x->Meta();
  (void)x->Verify();
  if (sum == 0xDEADBEEF) std::abort();  // keeps the reads alive
}

void TryInc(const std::string& index_path, const std::string& bytes) {
  // The id is taken from the input itself, or the check for another index would turn nearly
  // everything away.
  const std::uint32_t id =
      bytes.size() >= 12
          ? LoadU32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 8)
          : 0;
  if (auto inc = ReadInc(index_path, id)) {
    for (std::uint32_t r = 0; r < inc->Rows.size() && r < 64; ++r) {
      const IncRow& row = inc->Rows[r];
      (void)inc->OwnerName(r);
      // Each row of an accepted sidecar must be found by its own key. Duplicate keys may yield
      // another row's number, so only a negative result counts as a failure.
      if (inc->Lookup(row.Kind, row.KeyA, row.KeyB) < 0) std::abort();
    }
  }
  (void)IncFlagged(index_path, id, 0x5A);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string index_path = WorkDir() + "/f.bvx";
  Put(index_path, input);
  TryIndex(index_path);
  Put(index_path, FixIndexCRCs(input));
  TryIndex(index_path);
  Put(IncPath(index_path), input);
  TryInc(index_path, input);
  Put(IncPath(index_path), FixIncCRC(input));
  // The original input still gives the right id: the fix changes only the last 4 bytes, and in a
  // file of 100 bytes or more the id lies before them.
  TryInc(index_path, input);
  return 0;
}
