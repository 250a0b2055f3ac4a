/*
 * Picks, from the merged entries of the opened indexes, the roots whose recorded volume matches
 * the cached UUID. The UUID is looked up in the parent of the index directory, and both sides are
 * compared as bare lower-case hex.
 */
#include "covering/data_roots.h"

#include <fmt/format.h>

#include <cctype>

#include "covering/indexes.h"
#include "report/growth_report.h"

namespace brevane::covering {
namespace {

std::string Parent(const std::string& dir) {
  const std::size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return dir.substr(0, slash);
}

}  // namespace

std::string uuidHex(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '-') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool onDataVolume(const std::string& data_uuid,
                  const std::array<std::uint8_t, 16>& volume) {
  // An unknown UUID or an all-zero volume cannot rule a root out, so both count as a match.
  if (data_uuid.empty()) return true;
  bool zero = true;
  std::string hex;
  for (std::uint8_t b : volume) {
    zero = zero && b == 0;
    hex += fmt::format("{:02x}", b);
  }
  if (zero) return true;
  return uuidHex(data_uuid) == hex;
}

Result<std::vector<DataRoot>> dataVolumeRoots(const std::string& index_dir) {
  const std::string uuid = report::cachedDataUUID(Parent(index_dir));
  auto indexes = openIndexes(index_dir);
  if (!indexes) return std::unexpected(indexes.error());
  std::vector<DataRoot> out;
  for (std::size_t i = 0; i < indexes->Merged.size(); ++i) {
    // Merged and MergedRoots are parallel, so one position serves both.
    const store::Entry& e = indexes->Merged[i];
    if (!onDataVolume(uuid, e.Volume)) continue;
    const bvx::Index* ix = indexes->MergedRoots[i].Index;
    // Node 0 is read just to surface a failure; its content is unused.
    if (auto node = ix->Node(0); !node) {
      indexes->Close();
      return std::unexpected(node.error());
    }
    out.push_back({e.Root, ix->HeaderMeta().Created});
  }
  indexes->Close();
  return out;
}

}  // namespace brevane::covering
