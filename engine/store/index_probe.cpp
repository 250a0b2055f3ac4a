// Probing an index file for the store's listings, once per file in a
// process. A scan lists the store several times (its previous index, the
// new generation, pruning, the last-known sizes), and every probe mapped
// the file, checked it and unmapped it again. Published index files are
// never written again (a new generation is a new file), so a probe that
// found a sound file is kept by the file's path, identity and header (the
// header holds every section's checksum, so another file that got the same
// inode, size and times in turn still differs), and a later listing reads
// only the header. A file that failed is probed again each time.
#include "store/index_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "bvx/reader.h"

namespace brevane::store {
namespace {

// Far more files than a store holds: the bound only keeps a long session
// over a changing store from growing without end.
constexpr std::size_t kKeptProbes = 4096;

struct probedFile {
  std::string path;
  std::uint64_t dev = 0, ino = 0, size = 0;
  std::int64_t mtime_ns = 0, ctime_ns = 0;
  std::string header;
  auto operator<=>(const probedFile&) const = default;
};

// Bytes of the header the key holds: its fixed part, with the checksums of
// every section and of the header itself.
constexpr std::size_t kHeaderBytes = 256;

std::int64_t nanos(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::mutex probes_mu;
std::map<probedFile, IndexFacts>& probes() {
  static auto* const kept = new std::map<probedFile, IndexFacts>();
  return *kept;
}

Result<IndexFacts> probeFile(const std::string& path) {
  auto index = bvx::Index::Open(path);
  if (!index) return std::unexpected(index.error());
  if (auto records = index->CheckRecords(); !records) {
    (void)index->Close();
    return std::unexpected(records.error());
  }
  const bvx::Meta& meta = index->HeaderMeta();
  IndexFacts facts;
  facts.Root = std::string(bvx::AsText(index->Root()));
  facts.Volume = meta.VolumeUUID;
  facts.Created = meta.Created;
  facts.Nodes = index->Len();
  (void)index->Close();
  return facts;
}

// The key of the file at path as it is now, or none when it can't be read
// (the open then words the error).
std::optional<probedFile> keyOf(const std::string& path) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  probedFile key;
  key.header.resize(kHeaderBytes);
  const bool read = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    ::pread(fd, key.header.data(), kHeaderBytes, 0) ==
                        static_cast<ssize_t>(kHeaderBytes);
  ::close(fd);
  if (!read) return std::nullopt;
  key.path = path;
  key.dev = static_cast<std::uint64_t>(st.st_dev);
  key.ino = static_cast<std::uint64_t>(st.st_ino);
  key.size = static_cast<std::uint64_t>(st.st_size);
  key.mtime_ns = nanos(st.st_mtim);
  key.ctime_ns = nanos(st.st_ctim);
  return key;
}

}  // namespace

Result<IndexFacts> ProbeIndex(const std::string& path) {
  std::optional<probedFile> key = keyOf(path);
  if (!key) return probeFile(path);
  {
    std::lock_guard lock(probes_mu);
    if (auto it = probes().find(*key); it != probes().end()) return it->second;
  }
  auto facts = probeFile(path);
  if (!facts) return facts;
  std::lock_guard lock(probes_mu);
  if (probes().size() >= kKeptProbes) probes().clear();
  probes().emplace(std::move(*key), *facts);
  return facts;
}

}  // namespace brevane::store
