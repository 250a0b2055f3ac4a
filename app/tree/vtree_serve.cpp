// serve: the displayed tree of the engine's tree replies, and the two
// balances that make its rest rows and the disk view's past consistent.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <numeric>
#include <ranges>
#include <span>

#include "app/records/place_key.h"
#include "app/records/rare_box.h"
#include "app/records/tree_node.h"
#include "app/tree/short_copy.h"
#include "app/tree/vtree.h"

namespace brevane::kit {
namespace {

bool hasFlag(const TreeNode& node, std::string_view flag) {
  if (!node.flags) return false;
  return std::ranges::find(*node.flags, flag) != node.flags->end();
}

bool isRestKind(NodeKind kind) {
  return kind == NodeKind::rest || kind == NodeKind::other ||
         kind == NodeKind::selfBlocks || kind == NodeKind::unknown;
}

bool folderLike(NodeKind kind, bool top) {
  return kind == NodeKind::dir || kind == NodeKind::root ||
         kind == NodeKind::joiner || (kind == NodeKind::volume && top);
}

// What a node's kind alone makes of it: its role in the disk view, whether
// it shows as a folder and whether it is a leftover row. Below the top
// each kind's is made once for a whole reply: asking for every node was a
// call and a row of compares more for each.
struct KindTraits {
  std::optional<DiskRole> role;
  bool folder = false;
  bool rest = false;

  // Out of line and seldom taken: made in line, its compares were made
  // for every node alongside the table's answer.
  [[gnu::noinline, gnu::cold]] static KindTraits of(NodeKind kind, bool top) {
    return {kit::role(kind, top), folderLike(kind, top), isRestKind(kind)};
  }
};

class KindTable {
 public:
  KindTable() {
    for (std::size_t k = 0; k < below_.size(); ++k) {
      below_[k] = KindTraits::of(static_cast<NodeKind>(k), false);
    }
  }
  KindTraits operator()(NodeKind kind, bool top) const {
    const auto at = static_cast<std::size_t>(kind);
    if (top || at >= below_.size()) [[unlikely]] {
      return KindTraits::of(kind, top);
    }
    return below_[at];
  }

 private:
  std::array<KindTraits, kNodeKindRaw.size()> below_;
};

std::optional<std::string> displayOf(const std::optional<NodeName>& name) {
  if (!name) return std::nullopt;
  return name->display();
}

std::optional<std::string> bytesOf(const std::optional<NodeName>& name) {
  if (!name) return std::nullopt;
  return name->bytes();
}

std::optional<std::string> whyUnmeasured(const TreeNode& node) {
  if (hasFlag(node, "inaccessible")) return "no access";
  if (hasFlag(node, "excluded") || hasFlag(node, "mountpoint")) {
    return "excluded";
  }
  if (hasFlag(node, "incomplete")) return "not scanned";
  return std::nullopt;
}

// Whether a folder's reply carries no measurement of what it holds:
// nothing attributed, or no file and no folder counted below it. A folder
// the scan could not open still shows its own blocks.
bool nothingMeasured(const TreeNode& node) {
  return node.alloc == 0 || (node.files == 0u && node.dirs == 0u);
}

// Walks a reply from the top, parents before children and children in
// reply order, handing each node what `visit` gave for its parent (null
// for the top); without recursion, so a deep chain of folders cannot
// exhaust the stack. `visit` returns what the node's children get, or
// nothing to leave its subtree out; it may change its parent's value as
// the children are visited. Each value is kept once, however many
// children read it, and only while they are walked: the walk keeps one
// entry per folder on the way down, where keeping every folder's value
// and every pending child moved them all each time a list grew.
template <class Up, class Visit>
void walkReply(const TreeNode& top, Visit visit) {
  // A folder being walked: the children still to visit, and its value.
  struct Folder {
    const TreeNode* next;
    const TreeNode* end;
    Up up;
  };
  // The first entry holds the top alone, with no value for it: visit is
  // called from one place, where it is made in line.
  std::vector<Folder> path{{&top, &top + 1, Up{}}};
  while (!path.empty()) {
    Folder& folder = path.back();
    if (folder.next == folder.end) {
      path.pop_back();
      continue;
    }
    const TreeNode& node = *folder.next++;
    // The first entry is the top's (told by its place: counting the
    // entries was a division for every node).
    std::optional<Up> next =
        visit(node, &folder == path.data() ? nullptr : &folder.up);
    if (!next || node.children.empty()) continue;
    const TreeNode* kids = node.children.data();
    path.push_back({kids, kids + node.children.size(), std::move(*next)});
  }
}

// Whether the node's id is made of its handle ("h:<handle>") rather than
// of its parent's id and its place key.
bool namedByHandle(const TreeNode& node) {
  // The handle first: most nodes are files, which have none.
  return node.handle.has_value() &&
         (node.kind == NodeKind::dir || node.kind == NodeKind::root);
}

// "/" and the node's place key: what an id made of a place key adds to
// its parent's id, written in room (reused) and valid until room changes.
// A printable name's key, "<kind>:<name>", is written straight in; any
// other is made by appendPlaceKey. Every node of every reply but the
// folders needs one, and putting it together piece by piece as a string
// cost several times the rest. plain: whether the name is printable
// ASCII, which the caller may know already.
std::string_view placeTail(const TreeNode& node, bool plain,
                           std::string& room) {
  const std::string_view name = node.name.bytes();
  const std::string_view kind = rawValue(node.kind);
  if (!plain) {
    room.clear();
    room += '/';
    appendPlaceKey(room, node.kind, name);
    return room;
  }
  const std::size_t size = kind.size() + name.size() + 2;
  if (room.size() < size) room.resize(std::max(size, 2 * room.size()));
  char* at = room.data();
  *at++ = '/';
  at = std::copy(kind.begin(), kind.end(), at);
  *at++ = ':';
  std::memcpy(at, name.data(), name.size());
  return {room.data(), size};
}

// Whether text is head followed by tail.
bool joins(std::string_view text, std::string_view head,
           std::string_view tail) {
  auto same = [](const char* x, std::string_view y) {
    return y.empty() || std::memcmp(x, y.data(), y.size()) == 0;
  };
  return text.size() == head.size() + tail.size() && same(text.data(), head) &&
         same(text.data() + head.size(), tail);
}

// Sets id to the node's id below parent; id's room is reused.
void setID(std::string& id, const TreeNode& node, std::string_view parent) {
  id.clear();
  if (namedByHandle(node)) {
    id.reserve(2 + node.handle->size());
    id += "h:";
    id += *node.handle;
    return;
  }
  std::string tail;
  const std::string_view key = placeTail(node, node.name.showsAsBytes(), tail);
  id.reserve(parent.size() + key.size());
  id += parent;
  id += key;
}

// The node's id below parent as the tree keeps it, put together in the
// text itself: a handle's from "h:" and the handle, a place key's from the
// parent's id and its tail (for a name that is not plain, made first in
// room, which is reused).
SharedText sharedID(const TreeNode& node, std::string_view parent, bool plain,
                    std::string& room) {
  if (namedByHandle(node)) return SharedText("h:", *node.handle);
  if (!plain) return SharedText(parent, placeTail(node, plain, room));
  // A plain name's "<parent>/<kind>:<name>", written straight in.
  const std::string_view kind = rawValue(node.kind);
  const std::string_view name = node.name.bytes();
  return SharedText::written(parent.size() + kind.size() + name.size() + 2,
                             [&](char* at) {
                               copyShort(at, parent.data(), parent.size());
                               at += parent.size();
                               *at++ = '/';
                               copyShort(at, kind.data(), kind.size());
                               at += kind.size();
                               *at++ = ':';
                               copyShort(at, name.data(), name.size());
                             });
}

std::string idOf(const TreeNode& node, std::string_view parent) {
  std::string id;
  setID(id, node, parent);
  return id;
}

// Whether id is the one setID gives node below parent, compared piece by
// piece: only the tail is made, in room, which is reused.
bool isIDOf(std::string_view id, const TreeNode& node, std::string_view parent,
            std::string& room) {
  if (namedByHandle(node)) return joins(id, "h:", *node.handle);
  return joins(id, parent, placeTail(node, node.name.showsAsBytes(), room));
}

// Whether the n bytes at x and at y are equal. Inline for the short texts
// of kinds and names, where a call of memcmp cost more than the compare.
[[gnu::always_inline]] inline bool sameBytes(const char* x, const char* y,
                                             std::size_t n) {
  auto word = [](const char* at) {
    std::uint64_t w;
    std::memcpy(&w, at, 8);
    return w;
  };
  auto half = [](const char* at) {
    std::uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
  };
  if (n >= 8 && n <= 16) {
    return word(x) == word(y) && word(x + n - 8) == word(y + n - 8);
  }
  if (n >= 4 && n < 8) {
    return half(x) == half(y) && half(x + n - 4) == half(y + n - 4);
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) {
      if (x[i] != y[i]) return false;
    }
    return true;
  }
  return std::memcmp(x, y, n) == 0;
}

// What serve keeps of each node it stored, by number, for the older
// stops' growth: the node itself, the reply node it was made of, its
// parent's number and whether its id is its parent's id, "/" and
// "<kind>:<name>" with a name that shows as its bytes (most are). Room for
// every node of the reply is made at once and written only as nodes are
// stored: growing three lists, a check and a count more per node each,
// was a good part of storing a node.
struct Served {
  explicit Served(std::size_t room)
      : node(std::make_unique_for_overwrite<VNode*[]>(room)),
        from(std::make_unique_for_overwrite<const TreeNode*[]>(room)),
        parent(std::make_unique_for_overwrite<NodeTable::Number[]>(room)),
        plainTail(std::make_unique_for_overwrite<bool[]>(room)) {}

  void add(VNode* stored, const TreeNode& r, NodeTable::Number up, bool plain) {
    node[size] = stored;
    from[size] = &r;
    parent[size] = up;
    plainTail[size] = plain;
    ++size;
  }

  std::size_t size = 0;
  std::unique_ptr<VNode*[]> node;
  std::unique_ptr<const TreeNode*[]> from;
  std::unique_ptr<NodeTable::Number[]> parent;
  std::unique_ptr<bool[]> plainTail;
};

// Whether reply node r, below the node numbered up (kMissing for the top),
// has the id of served node m, when m's id is its parent's and a plain
// tail and m's parent is up: then r's id is m's exactly when r has the
// kind and name of the reply node m was made of, which are compared
// there, without reading m's id. Such an id is "<parent's id>/<kind>:<name>"
// with a name that shows as its bytes, and r's id cannot be that with
// another kind or name, as no kind's name holds ':' or '#'. Nothing when
// m is not such a node.
std::optional<bool> sameKey(const Served& served, NodeTable::Number m,
                            const TreeNode& r, NodeTable::Number up) {
  if (!served.plainTail[m] || served.parent[m] != up || namedByHandle(r)) {
    return std::nullopt;
  }
  const TreeNode& was = *served.from[m];
  const std::string& name = r.name.bytes();
  const std::string& wasName = was.name.bytes();
  return r.kind == was.kind && name.size() == wasName.size() &&
         sameBytes(name.data(), wasName.data(), name.size());
}

// Sets node's size at older stop `stop` from reply node r's growth figure,
// taken off the current size and never below 0, and notes the stop where
// r calls the growth unsure.
void takeGrowth(VNode& node, const TreeNode& r, std::size_t stop) {
  if (r.growth) {
    node.a[stop] =
        std::max(node.a.back() - static_cast<double>(*r.growth), 0.0);
  }
  if (r.growthUnsure.value_or(false)) {
    node.unsure.insert(static_cast<int>(stop));
  }
}

// Whether reply nodes x and y have the same kind, name, handle and count
// of children: nodes so alike below parents of the same id have the same
// id, and their children pair up in order.
bool sameSpot(const TreeNode& x, const TreeNode& y) {
  auto same = [](const std::string& a, const std::string& b) {
    return a.size() == b.size() && sameBytes(a.data(), b.data(), a.size());
  };
  if (x.kind != y.kind || x.children.size() != y.children.size() ||
      x.handle.has_value() != y.handle.has_value()) {
    return false;
  }
  return same(x.name.bytes(), y.name.bytes()) &&
         (!x.handle || same(*x.handle, *y.handle));
}

// applyGrowth for an older reply of the very shape of the one served (no
// node of which was left out): node for node in the order they were
// stored, each alike (sameSpot) to the reply node its served node was made
// of. Each older node then has its served node's id, and its parent's
// served node gives its place among its parent's children: no id is made
// or compared, and no tree is walked. Most stops of a history differ from
// the last only in sizes. False at the first node that differs, having
// set only what applyGrowth sets alike.
bool applyGrowthAlike(const Served& served, const TreeNode& reply,
                      std::size_t stop) {
  const std::size_t size = served.size;
  if (size == 0) return false;
  // Each served node's older node's next child to pair: set with the node,
  // before any of its children reads it.
  const auto next = std::make_unique_for_overwrite<const TreeNode*[]>(size);
  const TreeNode* const* const from = served.from.get();
  const NodeTable::Number* const parent = served.parent.get();
  for (std::size_t k = 0; k < size; ++k) {
    const NodeTable::Number up = parent[k];
    const TreeNode* older = &reply;
    if (up != NodeTable::kMissing) {
      older = next[up]++;
    } else if (k != 0) {
      return false;
    }
    if (!sameSpot(*older, *from[k])) return false;
    next[k] = older->children.data();
    if (older->growth || older->growthUnsure) {
      takeGrowth(*served.node[k], *older, stop);
    }
  }
  return true;
}

// Sets the sizes at older stop `stop` of the nodes of the table that
// `reply` (that stop's reply) has growth figures for: the growth taken
// off the current size, never below 0; and notes the stop where the
// growth is unsure. The reply lists its nodes mostly as the table holds
// them, so each node is first tried at the number after the last one
// found: its id is compared there in pieces, and built and looked up only
// when that node is another. Building every node's id was most of the
// cost of an older stop.
void applyGrowth(const NodeTable& nodes, const Served& served,
                 const TreeNode& reply, std::size_t stop) {
  NodeTable::Number next = 0;
  std::string key;
  std::string made;
  // The ids of the folders the table lacks, each made once: few, and kept
  // here so that what a folder hands its children is a few numbers, which
  // the walk moves for free (a text it held was moved, and freed, several
  // times for every node).
  std::vector<std::string> lacking;
  // What a node's children need of it: its number in the table; or, for
  // one the table lacks, its id's place in lacking.
  struct Up {
    NodeTable::Number n = NodeTable::kMissing;
    std::uint32_t lack = 0;
  };
  walkReply<Up>(
      reply, [&](const TreeNode& r, const Up* parent) -> std::optional<Up> {
        const bool unsure = r.growthUnsure.value_or(false);
        const bool changes = r.growth.has_value() || unsure;
        if (!changes && r.children.empty()) {
          ++next;  // as if found where guessed
          return std::nullopt;
        }
        const NodeTable::Number above =
            parent == nullptr ? NodeTable::kMissing : parent->n;
        // A parent the table lacks has an id no served node's parent has.
        const bool known = parent == nullptr || above != NodeTable::kMissing;
        // The parent's id, read only where the tails alone do not tell.
        auto upID = [&]() -> std::string_view {
          if (parent == nullptr) return {};
          if (known) return served.node[above]->id;
          return lacking[parent->lack];
        };
        Up self;
        bool found = false;
        if (next < nodes.size()) {
          const std::optional<bool> same =
              known ? sameKey(served, next, r, above) : std::nullopt;
          found = same ? *same : isIDOf(served.node[next]->id, r, upID(), key);
        }
        if (found) {
          self.n = next;
        } else {
          setID(made, r, upID());
          self.n = nodes.number(made).value_or(NodeTable::kMissing);
        }
        if (self.n == NodeTable::kMissing) {
          if (!changes) ++next;
        } else {
          next = self.n + 1;
        }
        if (changes && self.n != NodeTable::kMissing) {
          // Nodes the table holds alone: changed in place.
          takeGrowth(*served.node[self.n], r, stop);
        }
        if (r.children.empty()) return std::nullopt;
        if (self.n == NodeTable::kMissing) {
          self.lack = static_cast<std::uint32_t>(lacking.size());
          lacking.push_back(made);
        }
        return self;
      });
}

// "<volume>:<fid>:<crtime>", a folder's identity across scans, made in
// place as the node's shared text: a served tree has one per folder, and
// a std::string made first was an allocation, a copy and a free more for
// each (the text is longer than a short string holds).
SharedText identOf(std::string_view volume, std::uint64_t fid,
                   std::int64_t crtime) {
  // Twenty characters hold any 64-bit number, its sign included.
  constexpr std::size_t kNumbers = 2 + 20 + 20;
  char room[128];
  std::string spill;
  char* out = room;
  if (volume.size() + kNumbers > sizeof(room)) {
    spill.resize(volume.size() + kNumbers);
    out = spill.data();
  }
  char* at = std::copy(volume.begin(), volume.end(), out);
  *at++ = ':';
  at = std::to_chars(at, at + 20, fid).ptr;
  *at++ = ':';
  at = std::to_chars(at, at + 20, crtime).ptr;
  return SharedText(std::string_view(out, static_cast<std::size_t>(at - out)));
}

// Sets the facts of the whole-drive view that a reply node carries on the
// node; whether they call the node's index stale.
[[gnu::noinline]] bool takeDiskFacts(VNode& node,
                                     const TreeNode::DiskFacts& disk) {
  if (disk.path) {
    node.facts.edit().fullPath = displayOf(disk.path);
    node.facts.edit().rawFullPath = bytesOf(disk.path);
  }
  if (disk.volumeName)
    node.facts.edit().volumeName = displayOf(disk.volumeName);
  if (disk.inside) node.facts.edit().inside = displayOf(disk.inside);
  if (disk.capacity) {
    node.facts.edit().volumeCapacity = static_cast<double>(*disk.capacity);
  }
  if (disk.index) node.facts.edit().indexAge = disk.index->createdAgeS;
  if (disk.includes && disk.includes->snapshots) {
    node.facts.edit().snapshots = static_cast<int>(std::clamp<std::int64_t>(
        *disk.includes->snapshots, std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max()));
  }
  return disk.index && disk.index->stale.value_or(false);
}

// What filling every node of a reply reads alike.
struct Filling {
  // The older stops' count.
  std::size_t older;
  const std::optional<std::string>& volume;
  KindTable kinds;
};

// Adds to nodes, unless its id is taken, a node for reply node r below
// parent (none for the top) with its names set, whose name shows as its
// bytes when plain; the node, to fill in place, or nullptr.
VNode* addNamed(NodeTable& nodes, const SharedText& id, const TreeNode& r,
                bool plain, const SharedText* parent) {
  // Most names show as their bytes: then both share one text, made
  // straight from the bytes without a display copy first.
  const std::string_view raw = r.name.bytes();
  if (plain) {
    const SharedText name(raw);
    return nodes.addNewNode(id, VNode::Naming{name, name, parent});
  }
  const SharedText name(r.name.display());
  const SharedText rawName = raw == name ? name : SharedText(raw);
  return nodes.addNewNode(id, VNode::Naming{name, rawName, parent});
}

// Fills in node, fresh in the table with its id, names and parent, from
// reply node r, the reply's top when top. In place: a node is large, and
// building it aside to move it in cost as much again.
void fillNode(VNode& node, const TreeNode& r, bool top, const Filling& with) {
  const KindTraits traits = with.kinds(r.kind, top);
  const std::size_t older = with.older;
  const auto alloc = static_cast<double>(r.alloc);
  // The older sizes come from the growth figures once every node is in
  // (applyGrowth). Set in place: sizes of a few generations need no heap.
  node.a.assign(older + 1, alloc);
  node.role = traits.role;
  const bool folder = traits.folder;
  node.kind = folder ? NodeKind::dir : r.kind;
  // A folder's room holds the remainder finish may add: growing a full
  // list moved every kid.
  if (!r.children.empty()) node.kids.reserve(r.children.size() + 1);
  if (folder) node.handle = r.handle;
  node.rest = traits.rest;
  // Few reply nodes carry disk facts, and looking through the empty set's
  // every field was a good part of filling a node.
  const bool staleIndex = r.disk.held() && takeDiskFacts(node, *r.disk);
  // Few nodes carry flags: the list is looked for once.
  const bool flagged = r.flags.has_value();
  node.stale = staleIndex || (flagged && hasFlag(r, "stale"));
  node.overcounted = flagged && hasFlag(r, "overcounted");
  node.growthApprox = r.growthApprox.value_or(false);
  if (folder && r.fid && r.crtime) {
    node.ident = identOf(
        with.volume ? std::string_view(*with.volume) : std::string_view(),
        *r.fid, *r.crtime);
  }
  if (folder && !node.role && nothingMeasured(r)) {
    if (std::optional<std::string> why = whyUnmeasured(r)) {
      node.facts.edit().why = std::move(why);
      node.unmeasured = true;
    }
  }
  node.ns = std::max(static_cast<double>(r.naive) - alloc, 0.0);
  if (folder && node.role != DiskRole::volume &&
      node.role != DiskRole::joiner) {
    node.xs = std::max(alloc - static_cast<double>(r.exclusive), 0.0);
  } else if (r.kind == NodeKind::file && r.shared()) {
    node.xs = alloc;
  }
}

// Per generation g, the sum of a[g] over the node's children but `skip`.
std::vector<double> childSums(const VTree& tree, const VNode& node,
                              std::size_t width, const VNode* skip) {
  std::vector<double> sum(width, 0.0);
  for (const SharedText& kid : node.kids) {
    const VNode* child = tree.nodes.find(kid);
    if (child == nullptr || child == skip) continue;
    for (std::size_t g = 0; g < width && g < child->a.size(); ++g) {
      sum[g] += child->a[g];
    }
  }
  return sum;
}

GenerationSet unsureOfKids(const VTree& tree, const VNode& node,
                           const VNode* skip) {
  GenerationSet out;
  for (const SharedText& kid : node.kids) {
    const VNode* child = tree.nodes.find(kid);
    if (child != nullptr && child != skip) {
      out.insert(child->unsure.begin(), child->unsure.end());
    }
  }
  return out;
}

// A folder and its first rest row, by number.
struct Rest {
  NodeTable::Number folder;
  NodeTable::Number row;
};

// Sets each listed rest row to what the other children leave of its
// folder, per generation, never below 0; the folders are listed by
// number, each once. A node's rest row changes only with the node itself,
// so the folders can be taken in any order: by number.
void balanceRests(NodeTable& nodes, const NodeTable::KidNumbers& kids,
                  std::span<const Rest> rests) {
  std::vector<double> others;
  for (const auto [n, rest] : rests) {
    const std::size_t width = nodes[n].a.size();
    others.assign(width, 0.0);
    for (const NodeTable::Number k : kids.of(n)) {
      if (k == NodeTable::kMissing || k == rest) continue;
      const Sizes& a = nodes[k].a;
      for (std::size_t g = 0; g < width && g < a.size(); ++g) {
        others[g] += a[g];
      }
    }
    // Sizes read before the edit: a folder that is its own rest row
    // (a broken tree) reads as it was.
    const Sizes own = nodes[n].a;
    VNode& row = nodes.edit(rest);
    row.a.resize(std::max(row.a.size(), width), 0.0);
    for (std::size_t g = 0; g < width; ++g) {
      row.a[g] = std::max(own[g] - others[g], 0.0);
    }
  }
}

// Lays out every node's kids by number from each node's parent (kMissing
// for the top): nodes were stored as they were listed, and a parent's
// kids in the order their nodes were stored.
void layKids(NodeTable::KidNumbers& kids,
             std::span<const NodeTable::Number> parentOf) {
  // Each folder's count of kids, summed along: start[n] first ends at the
  // last of node n's kids. Taking the nodes from the last, each kid is
  // put just before the ones after it, which leaves start[n] at node n's
  // first kid and the kids in the order they were stored.
  NumberList& start = kids.start;
  start.assign(parentOf.size() + 1, 0);
  for (const NodeTable::Number up : parentOf) {
    if (up != NodeTable::kMissing) ++start[up];
  }
  for (std::size_t n = 1; n < start.size(); ++n) start[n] += start[n - 1];
  kids.at.resize(start.back());
  for (auto n = static_cast<NodeTable::Number>(parentOf.size()); n-- > 0;) {
    if (parentOf[n] != NodeTable::kMissing) kids.at[--start[parentOf[n]]] = n;
  }
}

}  // namespace

std::string VTree::serveID(const TreeNode& node,
                           const std::optional<std::string>& parent) {
  return idOf(node, parent ? std::string_view(*parent) : std::string_view());
}

VTree VTree::serve(std::span<const TreeNode> replies,
                   const std::optional<std::string>& volume) {
  VTree tree;
  if (replies.empty()) return tree;

  const std::size_t older = replies.size() - 1;
  const std::size_t count = CountNodes(replies.back());
  tree.nodes.reserve(count + count / 4);
  tree.order.reserve(count + count / 4);
  // A node's children find its id in the table by its number: the id is
  // stored once more only where it must be (order, the parent's kids).
  using Number = NodeTable::Number;
  // Each node's parent by number, from which balance and finish take the
  // kids by number instead of looking every kid's id up; and each node, to
  // fill in place.
  Served served(count);
  // A place key's id is made in this reused room; every id is kept once
  // and shared by the node, its parent's kids and the order.
  std::string made;
  // The rest rows met, below their folders: few, where looking through
  // every folder's kids for them read every node once more.
  std::vector<Rest> rests;
  const Filling filling{.older = older, .volume = volume};
  // Each node's kids by number, filled as they are stored: a stored node's
  // kids get the next children.size() places, so the lists lie in number
  // order, and the kids go in as the walk meets them. A kid left out
  // leaves a gap; then they are laid out again from the parents (below).
  Numbered known;
  // Written in place: a push_back more of a list of numbers changed how
  // the compiler made every other.
  known.kids.start.resize(count + 1);
  known.kids.at.resize(count);
  Number* kidStart = known.kids.start.data();
  Number* kidAt = known.kids.at.data();
  Number taken = 0;
  bool leftOut = false;
  struct Up {
    Number n;
    VNode* node;
    // Where the folder's next kid goes in known.kids.at.
    Number kid;
  };
  walkReply<Up>(
      replies.back(), [&](const TreeNode& r, Up* up) -> std::optional<Up> {
        // Whether the name shows as its bytes, which its id also
        // asks.
        const bool plain = r.name.showsAsBytes();
        const SharedText* parent = up ? &up->node->id : nullptr;
        SharedText id =
            sharedID(r, parent ? std::string_view(*parent) : "", plain, made);
        // Handles repeated within a reply (or a handle spelling
        // out another node's id) would store two nodes under one
        // id and could make a folder its own ancestor; the later
        // one is left out, and the remainder row of its parent
        // keeps its size.
        const auto n = static_cast<Number>(tree.nodes.size());
        VNode* node = addNamed(tree.nodes, id, r, plain, parent);
        if (node == nullptr) {
          leftOut = true;
          return std::nullopt;
        }
        served.add(node, r, up ? up->n : NodeTable::kMissing,
                   plain && !namedByHandle(r));
        fillNode(*node, r, parent == nullptr, filling);
        kidStart[n] = taken;
        const Number first = taken;
        taken += static_cast<Number>(r.children.size());
        // emplace_back: made in line, where push_back was a call.
        if (up) {
          up->node->kids.emplace_back(id);
          kidAt[up->kid++] = n;
          if (node->rest) rests.push_back({up->n, n});
        }
        tree.order.push_back(std::move(id));
        return Up{n, node, first};
      });
  for (std::size_t i = 0; i < older; ++i) {
    if (leftOut || !applyGrowthAlike(served, replies[i], i)) {
      applyGrowth(tree.nodes, served, replies[i], i);
    }
  }
  tree.root = tree.order.front();
  // Sized first and counted up in place: assigned from a range of numbers
  // made on the fly, which counts as one that can be read only once, the
  // list was built a number at a time.
  known.order.resize(served.size);
  std::iota(known.order.begin(), known.order.end(), Number{0});
  if (leftOut) {
    layKids(known.kids, {served.parent.get(), served.size});
  } else {
    known.kids.start[served.size] = taken;
    known.kids.start.resize(served.size + 1);
    known.kids.at.resize(taken);
  }
  // Each folder's first rest row, folders by number, as balance takes
  // them: a folder's rows were met in the order of its kids.
  std::ranges::stable_sort(rests, {}, &Rest::folder);
  const auto repeated = std::ranges::unique(rests, {}, &Rest::folder);
  rests.erase(repeated.begin(), repeated.end());
  balanceRests(tree.nodes, known.kids, rests);
  const VNode& top = tree[tree.root];
  if (top.role == DiskRole::volume) tree.diskBalance();
  tree.finish(known, restRemainder, std::nullopt);
  return tree;
}

void VTree::balance() { balance(nodes.kidNumbers()); }

void VTree::balance(const NodeTable::KidNumbers& kids) {
  using Number = NodeTable::Number;
  std::vector<Rest> rests;
  for (Number n = 0; n < nodes.size(); ++n) {
    for (Number k : kids.of(n)) {
      if (k != NodeTable::kMissing && nodes[k].rest) {
        rests.push_back({n, k});
        break;
      }
    }
  }
  balanceRests(nodes, kids, rests);
}

void VTree::diskBalance() {
  const VNode* top = nodes.find(root);
  if (top == nullptr || top->a.size() <= 1) return;
  const std::size_t past = top->a.size() - 1;
  // Children before their parents: order lists parents first.
  const SharedList<SharedText>& listed = order;  // read only: never copied
  for (auto it = listed.rbegin(); it != listed.rend(); ++it) {
    const VNode* node = nodes.find(*it);
    if (node == nullptr || node->role != DiskRole::joiner) continue;
    std::vector<double> sum = childSums(*this, *node, past, nullptr);
    VNode& joiner = *nodes.findToEdit(*it);
    joiner.a.resize(std::max(joiner.a.size(), past + 1), 0.0);
    std::copy(sum.begin(), sum.end(), joiner.a.begin());
    joiner.unsure = unsureOfKids(*this, joiner, nullptr);
  }
  top = nodes.find(root);
  const VNode* free = nullptr;
  for (const SharedText& kid : top->kids) {
    const VNode* child = nodes.find(kid);
    if (child != nullptr && child->role == DiskRole::free) {
      free = child;
      break;
    }
  }
  if (free == nullptr) return;
  std::vector<double> others = childSums(*this, *top, past, free);
  GenerationSet unsure = unsureOfKids(*this, *top, free);
  const Sizes topSizes = top->a;
  VNode& row = *nodes.findToEdit(free->id);
  row.a.resize(std::max(row.a.size(), past + 1), 0.0);
  for (std::size_t g = 0; g < past; ++g) {
    row.a[g] = std::max(topSizes[g] - others[g], 0.0);
  }
  row.unsure = std::move(unsure);
}

}  // namespace brevane::kit
