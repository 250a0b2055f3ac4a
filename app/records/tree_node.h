// The node objects of `tree` and `disk` replies (and of the fixture trees),
// and the entries of an `ancestors` reply.
//
// Keys of a node: h, name, kind, alloc, logical, naive, exclusive, files,
// dirs, items, shared, flags, growth, growth_approx, growth_unsure, fid,
// crtime and children are strict (one bad node anywhere fails the tree);
// name and alloc are required; the whole-drive view's facts path, inside,
// index, includes, volume_name and capacity are lenient (a bad one is
// dropped alone).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/records/decode.h"
#include "app/records/node_kind.h"
#include "app/records/node_name.h"
#include "app/records/rare_box.h"
#include "errors/error.h"

namespace brevane::kit {

struct TreeNode {
  // The age of the index that measured a root of the whole-drive view.
  struct IndexAge {
    std::string created;  // RFC 3339
    std::optional<double> createdAgeS;
    std::optional<bool> stale;
    std::optional<double> staleAfterS;
    friend bool operator==(const IndexAge&, const IndexAge&) = default;
  };
  // Extra facts of the whole-drive view's `unaccounted` node.
  struct Includes {
    std::optional<std::int64_t> snapshots;
    friend bool operator==(const Includes&, const Includes&) = default;
  };

  // The whole-drive view's facts of a node (the lenient keys).
  struct DiskFacts {
    std::optional<NodeName> path;
    std::optional<NodeName> inside;
    std::optional<IndexAge> index;
    std::optional<Includes> includes;
    std::optional<NodeName> volumeName;
    std::optional<std::uint64_t> capacity;
    friend bool operator==(const DiskFacts&, const DiskFacts&) = default;
  };

  // The node handle ("index:node") of a live directory.
  std::optional<std::string> handle;
  NodeName name;
  NodeKind kind = NodeKind::unknown;
  // The booleans beside the kind fill one word.
  std::optional<bool> sharedFlag;
  std::optional<bool> growthApprox;
  std::optional<bool> growthUnsure;
  std::uint64_t alloc = 0;
  std::uint64_t logical = 0;
  std::uint64_t naive = 0;      // alloc when the key is absent
  std::uint64_t exclusive = 0;  // alloc when the key is absent
  std::optional<std::uint64_t> files;
  std::optional<std::uint64_t> dirs;
  std::optional<std::int64_t> items;  // rows merged into a rest row
  // The state words as sent ("inaccessible", "stale", ...), uninterpreted.
  std::optional<std::vector<std::string>> flags;
  std::optional<std::int64_t> growth;
  std::optional<std::uint64_t> fid;
  std::optional<std::int64_t> crtime;
  std::vector<TreeNode> children;
  // The whole-drive view's facts, on a handful of a reply's nodes at most:
  // out of line, so that a node stays a small record (a reply holds
  // 20,000 of them).
  RareBox<DiskFacts> disk;

  // True only when the engine marked the file's blocks shared.
  bool shared() const { return sharedFlag.value_or(false); }
  // The node's identity in lists: its handle; else the kind's wire name,
  // ":" and the name's display text. A name that travels in the object
  // form uses "#" and its Base64 text instead, so names that display alike
  // (invalid bytes; a tab against a backslash and t) never share an id.
  std::string id() const;

  friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

// The nodes of a reply tree, the top included; counted without recursion.
std::size_t CountNodes(const TreeNode& top);

struct Ancestor {
  std::string h;
  NodeName name;
  friend bool operator==(const Ancestor&, const Ancestor&) = default;
};

Status Decode(const Json& value, TreeNode& out);
// The lenient keys of a node (the whole-drive view's facts) from an object
// of them; a bad one is dropped alone.
void DecodeDiskFacts(const Json& object, TreeNode& out);
Status Decode(const Json& value, TreeNode::IndexAge& out);
Status Decode(const Json& value, TreeNode::Includes& out);
Status Decode(const Json& value, Ancestor& out);

}  // namespace brevane::kit
