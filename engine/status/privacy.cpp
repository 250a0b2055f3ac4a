/*
 * Builds the JSON that tells the app what is known of each protected or cloud folder in the user's
 * home. privacyDoc looks up the home folder and hands over to privacyDocFor, which makes one row
 * for each listed folder that exists. A row takes its size from measuredIn when an open index has
 * read the folder, and otherwise falls back to the last-known table on disk. Rows that lack
 * permission also feed the totals beside the list.
 */
#include "status/privacy.h"

#include <sys/stat.h>

#include <span>
#include <unordered_map>
#include <vector>

#include "agent/paths.h"
#include "bvx/format.h"
#include "carry/known.h"
#include "cli/names.h"
#include "protect/folders.h"
#include "protect/guarded.h"
#include "protect/tables.h"

namespace brevane::status {
namespace {

// Either flag means the folder's contents were not read, so the size stored for it is no
// measurement.
constexpr std::uint64_t kUnread = bvx::kFlagInaccessible | bvx::kFlagExcluded;

// lstat does not follow links, so a link to a folder is not taken for one. A path that cannot be
// examined counts as absent.
bool IsDirNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The result is also the lookup key into the last-known table, so a doubled slash would make the
// lookup miss.
std::string PrivacyJoined(const std::string& home, std::string_view rel) {
  std::string out = home;
  if (!out.ends_with('/')) out += '/';
  out += rel;
  return out;
}

std::string TimeText(cli::Time t) {
  return cli::FormatRFC3339Nano(t, cli::LocalOffset(t));
}

}  // namespace

Measured measuredIn(const covering::Indexes& indexes, std::string_view path) {
  const report::Root* root = report::Covering(indexes.AllRoots, path);
  // A root may be listed without an open index; that counts as not measured.
  if (root == nullptr || root->Index == nullptr) return {};
  // The min keeps substr from throwing when the path is shorter than the root. Root "/Users/u"
  // leaves "/Documents", whose slash is dropped next; root "/" leaves no leading slash.
  std::string_view rest = path.substr(std::min(path.size(), root->Path.size()));
  if (rest.starts_with('/')) rest.remove_prefix(1);
  std::vector<std::string> parts;
  std::size_t pos = 0;
  // "Library/Mail" gives "Library" at 0 and "Mail" at 8, then pos is 13 and the loop ends. Empty
  // components are dropped, so the root's own path yields no parts.
  while (pos <= rest.size()) {
    std::size_t end = rest.find('/', pos);
    if (end == std::string_view::npos) end = rest.size();
    if (end > pos) parts.emplace_back(rest.substr(pos, end - pos));
    pos = end + 1;
  }
  std::vector<bvx::Bytes> names;
  for (const std::string& p : parts) names.push_back(bvx::AsBytes(p));
  const bvx::Index& index = *root->Index;
  const auto node = index.Resolve(names);
  if (!node) return {};
  const std::vector<bvx::NodeID> chain = index.Ancestors(*node);
  if (chain.empty()) return {};
  std::uint64_t bytes = 0;
  // The whole chain is checked, not just the node: one unread folder on the way voids the answer.
  for (bvx::NodeID id : chain) {
    auto d = index.Node(id);
    if (!d || (d->Flags & kUnread) != 0) return {};
    bytes = d->Sub.Alloc;  // the last is the node itself
  }
  return {bytes,
          cli::Time(std::chrono::nanoseconds(index.HeaderMeta().Created)),
          true};
}

nlohmann::json privacyDoc(const covering::Indexes& indexes,
                          const std::string& store_dir, bool full_disk_access,
                          bool full_disk_access_known) {
  auto home = agent::HomeDir();
  return privacyDocFor(indexes, store_dir, home ? *home : std::string(),
                       full_disk_access, full_disk_access_known);
}

nlohmann::json privacyDocFor(const covering::Indexes& indexes,
                             const std::string& store_dir,
                             const std::string& home, bool full_disk_access,
                             bool full_disk_access_known) {
  std::unordered_map<std::string, carry::Entry> known;
  if (auto table = carry::ReadKnown(store_dir)) {
    for (carry::Entry& e : *table) {
      // An entry that is not Top, such as one for Downloads/big, says nothing about the size of
      // Downloads as a whole.
      if (e.Top) known.try_emplace(e.Path, std::move(e));
    }
  }
  const std::span<const std::string_view> guarded = protect::Guarded().TCC;
  std::vector<std::string_view> rels(guarded.begin(), guarded.end());
  rels.insert(rels.end(), protect::kCloud.begin(), protect::kCloud.end());

  nlohmann::json folders = nlohmann::json::array();
  std::int64_t needs_permission = 0, unmeasured_unknown = 0;
  std::uint64_t unmeasured_bytes = 0;
  for (std::string_view rel : rels) {
    // With no home the document still has all its keys, with an empty folder list and zero counts.
    if (home.empty()) break;
    const std::string path = PrivacyJoined(home, rel);
    if (!IsDirNoFollow(path)) continue;
    const bool cloud = protect::Folder(home, path).cloud;
    nlohmann::json f;
    f["path"] = cli::encodeName(path);
    f["label"] = "~/" + std::string(rel);
    f["kind"] = cloud ? "cloud" : "protected";
    // Set to null first so that both keys are present in each row, even when no size is known.
    f["bytes"] = nullptr;
    f["measured_at"] = nullptr;
    if (Measured m = measuredIn(indexes, path); m.found) {
      f["state"] = "measured";
      f["bytes"] = m.bytes;
      f["measured_at"] = TimeText(m.at);
    } else {
      // Tells apart the two ways measuredIn can fail. Without a covering root the folder is
      // "not_indexed", cloud or not; with one it was left out, and a protected folder merely
      // missing from the index is also treated as needing permission.
      const bool held = report::Covering(indexes.AllRoots, path) != nullptr;
      const std::string state =
          !held ? "not_indexed" : (cloud ? "cloud" : "needs_permission");
      f["state"] = state;
      auto last = known.find(path);
      if (last != known.end()) {
        f["bytes"] = last->second.Attributed;
        f["measured_at"] = TimeText(last->second.MeasuredAt);
      }
      // Each such row adds either to the byte total or to the unknown count, never both. Cloud and
      // unindexed rows may show a last-known size but stay out of the totals.
      if (state == "needs_permission") {
        ++needs_permission;
        if (last != known.end()) {
          unmeasured_bytes += last->second.Attributed;
        } else {
          ++unmeasured_unknown;
        }
      }
    }
    folders.push_back(std::move(f));
  }
  nlohmann::json doc;
  doc["folders"] = std::move(folders);
  doc["needs_permission"] = needs_permission;
  doc["unmeasured_bytes"] = unmeasured_bytes;
  doc["unmeasured_unknown"] = unmeasured_unknown;
  doc["full_disk_access"] = full_disk_access;
  doc["full_disk_access_known"] = full_disk_access_known;
  return doc;
}

}  // namespace brevane::status
