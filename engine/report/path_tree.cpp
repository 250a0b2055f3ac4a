#include "report/path_tree.h"

#include <algorithm>
#include <cstring>

namespace brevane::report {
namespace {

// The byte order of std::string: unsigned.
int Byte(char c) { return static_cast<unsigned char>(c); }

}  // namespace

int PathTree::Root(std::string_view path) {
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back({-1, id, 0, false, path});
  return id;
}

int PathTree::Child(int parent, std::string_view name) {
  const Node& p = nodes_[static_cast<std::size_t>(parent)];
  const Node& j = nodes_[static_cast<std::size_t>(p.jump)];
  const Node& jj = nodes_[static_cast<std::size_t>(j.jump)];
  // Skew-binary jumps: each node's jump depends only on its depth, and any
  // ancestor is reached in O(log depth) steps.
  const int jump = p.parent >= 0 && p.depth - j.depth == j.depth - jj.depth
                       ? j.jump
                       : parent;
  const bool odd = p.odd || name.empty() || name.back() == '/';
  const int id = static_cast<int>(nodes_.size());
  nodes_.push_back({parent, jump, p.depth + 1, odd, name});
  return id;
}

std::string PathTree::Path(int node) const {
  std::vector<int> chain;
  for (int at = node; at >= 0; at = nodes_[static_cast<std::size_t>(at)].parent)
    chain.push_back(at);
  std::string out(nodes_[static_cast<std::size_t>(chain.back())].name);
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    while (!out.empty() && out.back() == '/') out.pop_back();
    out += '/';
    out += nodes_[static_cast<std::size_t>(*it)].name;
  }
  return out;
}

int PathTree::Up(int node, int depth) const {
  while (nodes_[static_cast<std::size_t>(node)].depth > depth) {
    const Node& n = nodes_[static_cast<std::size_t>(node)];
    node = nodes_[static_cast<std::size_t>(n.jump)].depth >= depth ? n.jump
                                                                   : n.parent;
  }
  return node;
}

int PathTree::CompareSlow(int a, int b) const {
  const int c = Path(a).compare(Path(b));
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int PathTree::Compare(int a, int b) const {
  if (a == b) return 0;
  if (nodes_[static_cast<std::size_t>(a)].odd ||
      nodes_[static_cast<std::size_t>(b)].odd) {
    return CompareSlow(a, b);
  }
  const int da = nodes_[static_cast<std::size_t>(a)].depth;
  const int db = nodes_[static_cast<std::size_t>(b)].depth;
  // The lowest common ancestor, and the two children of it on the way.
  int x = Up(a, std::min(da, db));
  int y = Up(b, std::min(da, db));
  if (x == y) return da < db ? -1 : 1;  // one path begins the other
  while (true) {
    const Node& nx = nodes_[static_cast<std::size_t>(x)];
    const Node& ny = nodes_[static_cast<std::size_t>(y)];
    if (nx.parent < 0) return CompareSlow(a, b);  // different roots
    if (nx.parent == ny.parent) break;
    if (nx.jump != ny.jump) {
      x = nx.jump;
      y = ny.jump;
    } else {
      x = nx.parent;
      y = ny.parent;
    }
  }
  // Both paths are the parent's, "/", then these names: the first bytes
  // that differ decide, a path that ends first coming first.
  const std::string_view na = nodes_[static_cast<std::size_t>(x)].name;
  const std::string_view nb = nodes_[static_cast<std::size_t>(y)].name;
  const std::size_t common = std::min(na.size(), nb.size());
  if (int c = std::memcmp(na.data(), nb.data(), common); c != 0) {
    return c < 0 ? -1 : 1;
  }
  // After its name a path goes on with "/" when it is deeper, else ends.
  const int after_a = a != x ? '/' : -1;
  const int after_b = b != y ? '/' : -1;
  const int next_a = na.size() > common ? Byte(na[common]) : after_a;
  const int next_b = nb.size() > common ? Byte(nb[common]) : after_b;
  if (next_a != next_b) return next_a < next_b ? -1 : 1;
  // Equal names both going on (a folder named like a part), or a name
  // holding a slash there: rare enough to compare whole.
  return CompareSlow(a, b);
}

}  // namespace brevane::report
