#include "serve/tree.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "bvx/format.h"
#include "cli/names.h"
#include "cli/time.h"
#include "report/json_node.h"
#include "report/rows.h"
#include "serve/handle.h"
#include "serve/ops.h"
#include "serve/past.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

json RowObject(const report::Row& row) {
  const report::jsonNode shown = report::rowJSON(row);
  json o = json::object();
  o["name"] = shown.name;
  o["kind"] = shown.kind;
  o["alloc"] = row.Alloc;
  o["logical"] = row.Logical;
  o["naive"] = row.Naive;
  o["exclusive"] = row.Exclusive;
  o["files"] = row.Files;
  if (row.Kind == report::kRest) {
    o["dirs"] = row.Dirs;
    o["items"] = row.Merged;
  }
  if (shown.shared) o["shared"] = true;
  return o;
}

}  // namespace

std::uint64_t MinimumBytes(double fraction, std::uint64_t bytes) {
  const double v = std::ceil(fraction * static_cast<double>(bytes));
  if (v >= 18446744073709551615.0) return bytes;
  if (v <= 0) return 0;
  return static_cast<std::uint64_t>(v);
}

json volumeString(const std::array<std::uint8_t, 16>& uuid) {
  bool zero = true;
  for (std::uint8_t b : uuid) zero = zero && b == 0;
  if (zero) return nullptr;
  std::string out;
  for (std::size_t i = 0; i < uuid.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += fmt::format("{:02X}", uuid[i]);
  }
  return out;
}

Result<json> treeNode(const bvx::Index& ix, bvx::NodeID id, std::int64_t rings,
                      std::uint64_t min, std::int64_t& budget,
                      const GrowthLookup* lookup, const bvx::Dir& dir) {
  json node = json::object();
  node["h"] = HandleText(ix.ID(), id);
  node["name"] = cli::encodeName(bvx::AsText(dir.Name));
  node["kind"] = "dir";
  node["fid"] = dir.FileID;
  node["crtime"] = dir.CrtimeSec;
  node["alloc"] = dir.Sub.Alloc;
  node["logical"] = dir.Sub.Logical;
  node["naive"] = dir.SubNaive;
  node["exclusive"] = dir.SubExclusive;
  node["files"] = dir.Sub.Files;
  node["dirs"] = dir.Sub.Dirs;
  if (lookup != nullptr) {
    node["growth"] = nullptr;
    if (auto g = lookup->deltaKey(dir.FileID, dir.CrtimeSec, dir.Sub.Alloc,
                                  lookup->unsureNode(id))) {
      node["growth"] = g->bytes;
      node["growth_approx"] = g->approx;
      node["growth_unsure"] = g->unsure;
    }
  }
  if (auto flags = report::FlagNames(dir.Flags); !flags.empty()) {
    node["flags"] = std::move(flags);
  }
  if (rings <= 0) return node;

  report::ChildRecords records;
  auto rows = report::Rows(ix, id, std::numeric_limits<std::int64_t>::max(),
                           min, &records);
  if (!rows) return std::unexpected(rows.error());
  // Dir rows come in the index's child order, as the records do.
  std::size_t next_record = 0;
  json children = json::array();
  for (const report::Row& row : rows->Rows) {
    if (budget <= 0) {
      budget = -1;
      break;
    }
    --budget;
    if (row.Kind == report::kDir) {
      Result<bvx::Dir> child = std::unexpected(Error("no record"));
      if (next_record < records.size() &&
          records[next_record].first == row.Node) {
        child = std::move(records[next_record++].second);
      } else {
        child = ix.Node(row.Node);
      }
      if (!child) return std::unexpected(child.error());
      auto sub = treeNode(ix, row.Node, rings - 1, min, budget, lookup, *child);
      if (!sub) return std::unexpected(sub.error());
      children.push_back(std::move(*sub));
    } else {
      children.push_back(RowObject(row));
    }
  }
  node["children"] = std::move(children);
  return node;
}

Result<json> opTree(Server& s, const Request& req) {
  if (!req.at.empty()) {
    // A root as it was at a history stop, unless the stop is the newest
    // index itself: then the live tree answers.
    auto past = treeAt(s, req);
    if (!past) return std::unexpected(past.error());
    if (*past) return std::move(**past);
  }
  auto t = s.target(req);
  if (!t) return std::unexpected(t.error());
  const std::int64_t rings = req.rings.value_or(4);
  const double fraction = req.min_fraction.value_or(0.001);
  if (rings < 0 || rings > 64 || !(fraction >= 0 && fraction <= 1)) {
    return Fail("rings must be 0..64 and min_fraction 0..1");
  }
  const bvx::Index& ix = t->entry->ix;
  auto dir = ix.Node(t->node);
  if (!dir) return std::unexpected(dir.error());

  json reply = json::object();
  auto lookup = growthFor(s, *t->entry, reply, req);
  if (!lookup) return std::unexpected(lookup.error());

  std::int64_t budget = kNodeBudget - 1;
  auto node =
      treeNode(ix, t->node, rings, MinimumBytes(fraction, dir->Sub.Alloc),
               budget, lookup->get(), *dir);
  if (!node) return std::unexpected(node.error());
  const bvx::Meta& meta = ix.HeaderMeta();
  reply["node"] = std::move(*node);
  reply["volume"] = volumeString(meta.VolumeUUID);
  reply["index"] = t->entry->path;
  reply["created"] =
      cli::FormatRFC3339Nano(cli::Time(std::chrono::nanoseconds(meta.Created)));
  if (budget < 0) reply["truncated"] = true;
  return reply;
}

}  // namespace brevane::serve
