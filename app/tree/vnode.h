// One node of the displayed tree: a plain value. Sizes are per generation
// (history stop), oldest first, the last being the current scan, in the
// tree's unit.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/records/node_kind.h"
#include "app/records/rare_box.h"
#include "app/tree/disk_role.h"
#include "app/tree/generation_set.h"
#include "app/tree/kid_list.h"
#include "app/tree/optional_text.h"
#include "app/tree/shared_text.h"
#include "app/tree/sizes.h"

namespace brevane::kit {

// The facts of a VNode that nearly every node leaves empty.
struct VNodeFacts {
  // "no access", "excluded" or "not scanned" for an unmeasured folder.
  std::optional<std::string> why;
  std::optional<double> measuredAt;
  std::optional<std::string> fullPath;
  // fullPath's bytes, exactly as the engine sent them.
  std::optional<std::string> rawFullPath;
  std::optional<std::string> volumeName;
  std::optional<double> volumeCapacity;
  // For a root inside another indexed root: the outer root's path.
  std::optional<std::string> inside;
  std::optional<double> indexAge;
  std::optional<int> snapshots;

  friend bool operator==(const VNodeFacts&, const VNodeFacts&) = default;
};

struct VNode {
  VNode() = default;
  // A node with only its id, for a builder to fill in place.
  explicit VNode(SharedText id_) : id(std::move(id_)) {}
  // A node's names and parent (none for a top), for a builder to set as
  // it builds the node: setting them on a node built empty released the
  // empty texts first, a call apiece.
  struct Naming {
    const SharedText& name;
    const SharedText& rawName;
    const SharedText* parent;
  };
  VNode(const SharedText& id_, const Naming& naming)
      : id(id_),
        name(naming.name),
        rawName(naming.rawName),
        parent(naming.parent != nullptr ? OptionalText(*naming.parent)
                                        : OptionalText()) {}
  VNode(SharedText id_, SharedText name_, OptionalText parent_, Sizes a_)
      : id(std::move(id_)),
        a(std::move(a_)),
        name(std::move(name_)),
        parent(std::move(parent_)) {
    rawName = name;
  }
  // A copy of node with no kids, built in place (see withoutKids). Made
  // where it is called: the transforms copy thousands of nodes so, and
  // the call's entry and exit were a good part of each copy.
  struct KidsLeftOut {};
  [[gnu::always_inline]] VNode(const VNode& node, KidsLeftOut k)
      : VNode(node, k, node.a) {}
  // The same with other sizes: a copy made to get new sizes set them
  // once, not node's first and then the new ones.
  [[gnu::always_inline]] VNode(const VNode& node, KidsLeftOut,
                               const Sizes& sizes);

  // Unique within the tree. Never change it on a node stored in a tree:
  // the tree finds nodes by it. A node's texts are shared with its copies
  // (and its id with its parent's kids and the tree's order): copying a
  // node copies no bytes.
  SharedText id;

  // What the walks over a whole tree read of every node comes first, so
  // that they touch one or two cache lines of a node, not four: with tens
  // of thousands of nodes, waiting for those lines was most of a finish.

  // Child ids, in display order once the tree is finished.
  KidList kids;
  // Size per generation, oldest first.
  Sizes a;
  // A leftover row, not a real folder or file.
  bool rest = false;
  NodeKind kind = NodeKind::dir;
  std::optional<DiskRole> role;
  // The flags sit here, in what the fields above leave of a word.
  bool growthApprox = false;
  // A folder the index holds without a size.
  bool unmeasured = false;
  bool stale = false;
  bool overcounted = false;
  // How much more the node counts when every reference is counted.
  double ns = 0;
  // The part deleting it alone would not free (a shared file: all of it).
  double xs = 0;

  // The display form of the node's name.
  SharedText name;
  // The name's bytes as the file system holds them (not always UTF-8):
  // what paths sent to the engine or the file system are made of. A node
  // named by the app itself carries its display name here.
  SharedText rawName;
  OptionalText parent;
  OptionalText handle;
  // Generations (never the last) whose size rests on an unsure growth.
  GenerationSet unsure;
  // volume:fileid:creation, the folder's identity across scans.
  OptionalText ident;
  // What a few nodes carry (roots, volumes, unmeasured or separately
  // measured folders) and the others leave empty.
  RareBox<VNodeFacts> facts;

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

inline VNode::VNode(const VNode& node, KidsLeftOut, const Sizes& sizes)
    : id(node.id),
      a(sizes),
      rest(node.rest),
      kind(node.kind),
      role(node.role),
      growthApprox(node.growthApprox),
      unmeasured(node.unmeasured),
      stale(node.stale),
      overcounted(node.overcounted),
      ns(node.ns),
      xs(node.xs),
      name(node.name),
      rawName(node.rawName),
      parent(node.parent),
      handle(node.handle),
      unsure(node.unsure),
      ident(node.ident),
      facts(node.facts) {
  // A field added to VNode must be copied here too; this size check is the
  // reminder (the copy test fills every field).
  static_assert(sizeof(void*) != 8 || sizeof(VNode) == 184,
                "VNode changed: copy its new field here");
}

// A copy of node with no kids. The transforms copy many nodes only to give
// them other kids; copying the kids' ids to drop them at once was a large
// part of the copy.
VNode withoutKids(const VNode& node);

}  // namespace brevane::kit
