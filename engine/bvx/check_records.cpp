// The record section's checksum, checked once per file in a process.
//
// Open checks every section but the records, whose checksum Verify joins
// with decoding them all. A report that answers from an index checks the
// records' checksum before it trusts them: a flipped bit inside a record
// otherwise decodes into a plausible wrong size. Published index files are
// never written again (a new generation is a new file), so the result is
// kept by the file's identity and a file reopened by a later request, or
// a list of the store taken again, costs one lookup.
#include <map>
#include <mutex>
#include <optional>

#include "bvx/reader.h"
#include "crc32c/crc32c.h"

namespace brevane::bvx {
namespace {

// Far more files than a store holds: the bound only keeps a long session
// over a changing store from growing without end.
constexpr std::size_t kKeptResults = 4096;

}  // namespace

Status Index::CheckRecords() const {
  if (closed()) return Fail("bvx: index closed");
  static std::mutex mu;
  static std::map<FileIdentity, std::optional<Error>> results;
  FileIdentity key = file_;
  key.id = id_;
  {
    std::lock_guard lock(mu);
    if (auto it = results.find(key); it != results.end()) {
      if (it->second) return std::unexpected(*it->second);
      return {};
    }
  }
  std::uint32_t crc = 0;
  if (auto s = Read([&] { crc = crc32c::Value(records_, records_len_); }); !s) {
    return s;
  }
  std::optional<Error> result;
  if (crc != sections_[3].crc) result = Error("bvx: data checksum");
  std::lock_guard lock(mu);
  if (results.size() >= kKeptResults) results.clear();
  results.emplace(key, result);
  if (result) return std::unexpected(*result);
  return {};
}

}  // namespace brevane::bvx
