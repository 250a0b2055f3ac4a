// One node of the displayed tree: a plain value. Sizes are per generation
// (history stop), oldest first, the last being the current scan, in the
// tree's unit.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/disk_role.h"
#include "kit/node_kind.h"

namespace brevane::kit {

struct VNode {
  VNode() = default;
  VNode(std::string id_, std::string name_, std::optional<std::string> parent_,
        std::vector<double> a_)
      : id(std::move(id_)),
        name(std::move(name_)),
        parent(std::move(parent_)),
        a(std::move(a_)) {
    rawName = name;
  }

  // Unique within the tree. Never change it on a node stored in a tree:
  // the tree finds nodes by it.
  std::string id;
  // The display form of the node's name.
  std::string name;
  // The name's bytes as the file system holds them (not always UTF-8):
  // what paths sent to the engine or the file system are made of. A node
  // named by the app itself carries its display name here.
  std::string rawName;
  std::optional<std::string> parent;
  // Child ids, in display order once the tree is finished.
  std::vector<std::string> kids;
  // Size per generation, oldest first.
  std::vector<double> a;
  // How much more the node counts when every reference is counted.
  double ns = 0;
  // The part deleting it alone would not free (a shared file: all of it).
  double xs = 0;
  // A leftover row, not a real folder or file.
  bool rest = false;
  std::optional<std::string> handle;
  NodeKind kind = NodeKind::dir;
  bool growthApprox = false;
  // Generations (never the last) whose size rests on an unsure growth.
  std::set<int> unsure;
  // A folder the index holds without a size.
  bool unmeasured = false;
  // "no access", "excluded" or "not scanned" for an unmeasured folder.
  std::optional<std::string> why;
  std::optional<double> measuredAt;
  // volume:fileid:creation, the folder's identity across scans.
  std::optional<std::string> ident;
  std::optional<DiskRole> role;
  std::optional<std::string> fullPath;
  // fullPath's bytes, exactly as the engine sent them.
  std::optional<std::string> rawFullPath;
  std::optional<std::string> volumeName;
  std::optional<double> volumeCapacity;
  // For a root inside another indexed root: the outer root's path.
  std::optional<std::string> inside;
  std::optional<double> indexAge;
  bool stale = false;
  std::optional<int> snapshots;
  bool overcounted = false;

  // The node's identity across trees: ident, else its place key.
  std::string matchKey() const;
  // The node's kind and name as they appear in ids: "<kind>:<name>" for a
  // plain name, "<kind>#<Base64 of the bytes>" for one that is not valid
  // UTF-8 or holds control characters, so names that display alike never
  // share a key.
  std::string placeKey() const;
  // A row of the whole-drive view that is no folder of the disk: system,
  // other volumes, the index store, unaccounted and free space.
  bool synthetic() const;

  friend bool operator==(const VNode&, const VNode&) = default;
};

// A copy of node with no kids. The transforms copy many nodes only to give
// them other kids; copying the kids' ids to drop them at once was a large
// part of the copy.
VNode withoutKids(const VNode& node);

}  // namespace brevane::kit
