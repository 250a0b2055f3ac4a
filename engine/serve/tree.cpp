/*
 * Turns the folder records of an index into nested JSON tree nodes and answers the tree request
 * with them. opTree finds the focus folder, turns the size fraction into a byte floor and calls
 * treeNodeText; treeNode gives the same node as a value. Both run the recursive template
 * WriteNode, which writes to either a ValueBuilder or a cli::JSONStream. All levels count down one
 * budget that the caller owns, and a negative count afterwards means rows were left out. Keys are
 * emitted by hand in byte order, so a new key must go in at its sorted place.
 */
#include "serve/tree.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

#include "bvx/format.h"
#include "cli/json.h"
#include "cli/names.h"
#include "cli/time.h"
#include "report/dir_source.h"
#include "report/rows.h"
#include "serve/handle.h"
#include "serve/ops.h"
#include "serve/past.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

// Builds a value from the calls a JSONStream takes, so that one writer of
// tree nodes serves both the reply text and callers that want the value.
class ValueBuilder {
 public:
  // Complete only once every Begin call has had its End. The outermost value lands here, because
  // no container is open when it is put.
  json result;

  void BeginObject() { Open(json::object()); }
  void BeginArray() { Open(json::array()); }
  void End() { open_.pop_back(); }
  void Key(std::string_view key) { key_ = key; }
  void String(std::string_view text) { Put(std::string(text)); }
  void Unsigned(std::uint64_t n) { Put(n); }
  void Signed(std::int64_t n) { Put(n); }
  void Bool(bool b) { Put(b); }
  void Value(json v) { Put(std::move(v)); }

 private:
  // Where v went. Only the innermost open container grows, so the
  // pointers to the open ones stay valid.
  json* Put(json v) {
    if (open_.empty()) {
      result = std::move(v);
      return &result;
    }
    json& top = *open_.back();
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    // The slot is created under the last Key before a nested container opens, so the nested keys
    // may overwrite key_ without harm.
    return &(top[key_] = std::move(v));
  }
  // The container is stored first and the pointer taken to the stored one, so later calls fill it
  // inside result rather than in a temporary.
  void Open(json v) { open_.push_back(Put(std::move(v))); }

  std::vector<json*> open_;
  std::string key_;
};

void WriteName(ValueBuilder& out, std::string_view name) {
  out.Value(cli::encodeName(name));
}

// A name that is not plain becomes an object holding its base64 form, since a JSON string cannot
// carry arbitrary bytes. The result has to equal what cli::encodeName gives the other overload, or
// the two forms of a reply differ.
void WriteName(cli::JSONStream& out, std::string_view name) {
  if (cli::IsPlainName(name)) {
    out.String(name);
    return;
  }
  out.BeginObject();
  out.Key("b64");
  out.String(cli::Base64(name));
  out.End();
}

void Null(ValueBuilder& out) { out.Value(nullptr); }
void Null(cli::JSONStream& out) { out.Value(json()); }

template <class Out>
void Member(Out& out, std::string_view key, std::uint64_t n) {
  out.Key(key);
  out.Unsigned(n);
}

// A row that is no directory, keys in byte order as DumpJSON writes them.
template <class Out>
void WriteRow(Out& out, const report::Row& row) {
  const bool rest = row.Kind == report::kRest;
  out.BeginObject();
  Member(out, "alloc", row.Alloc);
  if (rest) Member(out, "dirs", row.Dirs);
  Member(out, "exclusive", row.Exclusive);
  Member(out, "files", row.Files);
  if (rest) {
    out.Key("items");
    out.Signed(row.Merged);
  }
  out.Key("kind");
  out.String(row.Kind);
  Member(out, "logical", row.Logical);
  Member(out, "naive", row.Naive);
  out.Key("name");
  if (row.Kind == report::kFile) {
    WriteName(out, row.Name);
  } else if (rest) {
    out.String("smaller objects\u2026");
  } else if (row.Kind == report::kSelf) {
    out.String("(this directory)");
  } else {
    out.String("other files");
  }
  if (row.Kind == report::kFile &&
      (row.Flags & (report::kFileClone | report::kFileHardLink)) != 0) {
    // Written only when true, so a reader has to take a missing key as not shared.
    out.Key("shared");
    out.Bool(true);
  }
  out.End();
}

// What stays the same at every level of one walk. budget refers to the caller's counter, so
// siblings and deeper levels draw on the same allowance.
struct TreeWalk {
  bvx::BlockCache& cache;
  std::uint64_t min = 0;
  std::int64_t& budget;
  const GrowthLookup* lookup = nullptr;
};

// The node object of directory id, keys in byte order as DumpJSON writes
// them (so "children" comes second).
template <class Out>
Status WriteNode(Out& out, TreeWalk& walk, bvx::NodeID id, std::int64_t rings,
                 const bvx::Dir& dir) {
  const bvx::Index& ix = walk.cache.index();
  out.BeginObject();
  Member(out, "alloc", dir.Sub.Alloc);
  // With no rings left the key is absent, while an expanded folder without rows gets an empty
  // array, so a reader can tell the two apart.
  if (rings > 0) {
    const report::CachedSource source(walk.cache);
    auto rows = report::Rows(
        source, id, std::numeric_limits<std::int64_t>::max(), walk.min);
    if (!rows) return std::unexpected(rows.error());
    out.Key("children");
    out.BeginArray();
    for (const report::Row& row : rows->Rows) {
      // Tested before a row is written, so -1 means that a row was dropped and 0 that everything
      // just fitted. With a budget of 4, four rows end at 0 and a fifth sets -1. Ancestors then
      // stop at their own next row, but each still closes its containers, so the JSON stays well
      // formed.
      if (walk.budget <= 0) {
        walk.budget = -1;
        break;
      }
      --walk.budget;
      if (row.Kind != report::kDir) {
        WriteRow(out, row);
        continue;
      }
      auto child = walk.cache.Node(row.Node);
      if (!child) return std::unexpected(child.error());
      // An error leaves containers open in out, so the output is unusable then; treeNode and
      // treeNodeText return only the error.
      if (Status s = WriteNode(out, walk, row.Node, rings - 1, **child); !s) {
        return s;
      }
    }
    out.End();
  }
  out.Key("crtime");
  out.Signed(dir.CrtimeSec);
  Member(out, "dirs", dir.Sub.Dirs);
  Member(out, "exclusive", dir.SubExclusive);
  Member(out, "fid", dir.FileID);
  Member(out, "files", dir.Sub.Files);
  if (dir.Flags != 0) {
    // Some flag bits have no name, so the list can be empty although Flags is not zero; the key is
    // then left out.
    if (auto flags = report::FlagNames(dir.Flags); !flags.empty()) {
      out.Key("flags");
      out.BeginArray();
      for (const std::string& f : flags) out.String(f);
      out.End();
    }
  }
  // Without a lookup no growth key appears. With one, growth is always there, null when no change
  // is known, and the two qualifiers follow only a number.
  if (walk.lookup != nullptr) {
    out.Key("growth");
    if (auto g = walk.lookup->deltaKey(dir.FileID, dir.CrtimeSec, dir.Sub.Alloc,
                                       walk.lookup->unsureNode(id))) {
      out.Signed(g->bytes);
      out.Key("growth_approx");
      out.Bool(g->approx);
      out.Key("growth_unsure");
      out.Bool(g->unsure);
    } else {
      Null(out);
    }
  }
  out.Key("h");
  out.String(HandleText(ix.ID(), id));
  out.Key("kind");
  out.String("dir");
  Member(out, "logical", dir.Sub.Logical);
  Member(out, "naive", dir.SubNaive);
  out.Key("name");
  WriteName(out, bvx::AsText(dir.Name));
  out.End();
  return {};
}

}  // namespace

std::uint64_t MinimumBytes(double fraction, std::uint64_t bytes) {
  const double v = std::ceil(fraction * static_cast<double>(bytes));
  // As a double this literal is 2^64, the first value the cast below could not represent.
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
  bvx::BlockCache cache(ix);
  TreeWalk walk{cache, min, budget, lookup};
  ValueBuilder out;
  if (Status s = WriteNode(out, walk, id, rings, dir); !s) {
    return std::unexpected(s.error());
  }
  return std::move(out.result);
}

Result<std::string> treeNodeText(bvx::BlockCache& cache, bvx::NodeID id,
                                 std::int64_t rings, std::uint64_t min,
                                 std::int64_t& budget,
                                 const GrowthLookup* lookup,
                                 const bvx::Dir& dir) {
  TreeWalk walk{cache, min, budget, lookup};
  std::string text;
  cli::JSONStream out(text);
  if (Status s = WriteNode(out, walk, id, rings, dir); !s) {
    return std::unexpected(s.error());
  }
  return text;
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
  // Checked only after the target is found, so a bad target is reported first. The negated test
  // also rejects NaN, which fails both comparisons.
  if (rings < 0 || rings > 64 || !(fraction >= 0 && fraction <= 1)) {
    return Fail("rings must be 0..64 and min_fraction 0..1");
  }
  const bvx::Index& ix = t->entry->ix;
  bvx::BlockCache cache(ix);
  auto dir = cache.Node(t->node);
  if (!dir) return std::unexpected(dir.error());

  json reply = json::object();
  auto lookup = growthFor(s, *t->entry, reply, req);
  if (!lookup) return std::unexpected(lookup.error());

  // WriteNode counts only the rows below the node it is given, so the focus is paid for here:
  // 19,999 rows plus itself make 20,000.
  std::int64_t budget = kNodeBudget - 1;
  // The floor follows the size of the focus and holds for all levels below it: at 0.001, a focus
  // of 10,000,000,000 bytes merges rows under 10,000,000, and one of 5,000,000 bytes rows under
  // 5,000.
  auto node = treeNodeText(cache, t->node, rings,
                           MinimumBytes(fraction, (*dir)->Sub.Alloc), budget,
                           lookup->get(), **dir);
  if (!node) return std::unexpected(node.error());
  const bvx::Meta& meta = ix.HeaderMeta();
  reply["node"] = cli::RawJSON(*node);
  reply["volume"] = volumeString(meta.VolumeUUID);
  reply["index"] = t->entry->path;
  reply["created"] =
      cli::FormatRFC3339Nano(cli::Time(std::chrono::nanoseconds(meta.Created)));
  if (budget < 0) reply["truncated"] = true;
  return reply;
}

}  // namespace brevane::serve
