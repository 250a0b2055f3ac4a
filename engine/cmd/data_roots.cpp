/*
 * Selects the merged index entries that count as lying on the Data volume and returns each root
 * with its index's creation time. The volume's UUID is read from volume.json, one level above the
 * index directory, and compared with the bytes each entry recorded.
 */
#include "cmd/data_roots.h"

#include <fmt/format.h>

#include <cctype>

#include "cli/json_parse.h"
#include "cmd/agentout.h"
#include "files/temp_file.h"

namespace brevane::cmd {
namespace {

// volume.json is the agent's; a damaged or huge one counts as unknown.
constexpr std::size_t kMaxVolumeFile = 4 << 20;

// Works on the text alone: /s/index gives /s, /index gives / and index gives a dot. The path must
// not end in a slash, or only that slash is cut off.
std::string Parent(const std::string& dir) {
  const std::size_t slash = dir.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return dir.substr(0, slash);
}

}  // namespace

// Every failure, from an unreadable file to a value of the wrong type, gives an empty string,
// which onDataVolume takes as an unknown volume.
std::string cachedDataUUID(const std::string& store_dir) {
  auto text = files::ReadFile(store_dir + "/volume.json");
  if (!text || text->size() > kMaxVolumeFile) return "";
  auto doc = cli::ParseJSON(*text);
  if (!doc || !doc->is_object()) return "";
  auto fact = doc->find("data_uuid");
  if (fact == doc->end() || !fact->is_object()) return "";
  auto value = fact->find("value");
  if (value == fact->end() || !value->is_string()) return "";
  return value->get<std::string>();
}

// Case and dashes do not matter: bytes 0a 1b 2c 3d become 0a1b2c3d, which agrees with a UUID
// starting 0A1B2C3D-.
bool onDataVolume(const std::string& data_uuid,
                  const std::array<std::uint8_t, 16>& volume) {
  if (data_uuid.empty()) return true;
  bool zero = true;
  std::string hex;
  for (std::uint8_t b : volume) {
    zero = zero && b == 0;
    hex += fmt::format("{:02x}", b);
  }
  if (zero) return true;
  std::string want;
  for (char c : data_uuid) {
    if (c != '-') {
      want += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return want == hex;
}

Result<std::vector<serve::DataRoot>> dataVolumeRoots(
    const std::string& index_dir) {
  const std::string uuid = cachedDataUUID(Parent(index_dir));
  auto indexes = openIndexes(index_dir);
  if (!indexes) return std::unexpected(indexes.error());
  std::vector<serve::DataRoot> out;
  for (std::size_t i = 0; i < indexes->Merged.size(); ++i) {
    const store::Entry& e = indexes->Merged[i];
    if (!onDataVolume(uuid, e.Volume)) continue;
    const bvx::Index* ix = indexes->MergedRoots[i].Index;
    // Node 0 is read just to prove that the root directory is readable; its contents are not used.
    if (auto node = ix->Node(0); !node) {
      indexes->Close();
      return std::unexpected(node.error());
    }
    out.push_back({e.Root, ix->HeaderMeta().Created});
  }
  indexes->Close();
  return out;
}

}  // namespace brevane::cmd
