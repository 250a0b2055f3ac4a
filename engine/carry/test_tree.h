// Test support: writes small hand-made index files. A tree is given as
// folders below the root with their own allocated bytes and index flags;
// subtree sizes, node order and child counts follow from them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bvx/format.h"
#include "bvx/types.h"
#include "bvx/writer.h"
#include "errors/error.h"

namespace brevane::carry::testing {

struct Folder {
  std::string rel;  // below the root, "a/b"; "" is the root itself
  std::uint64_t alloc = 0;
  std::uint64_t flags = 0;
};

inline Status WriteTree(const std::string& path, const std::string& root,
                        std::int64_t created_ns,
                        const std::vector<Folder>& folders,
                        const std::string& stats = "{}") {
  struct Node {
    std::string name;
    std::uint64_t own = 0, sub = 0, flags = 0;
    std::vector<std::size_t> kids;
  };
  std::vector<Node> nodes(1);
  std::map<std::string, std::size_t> by_rel{{"", 0}};
  auto node_of = [&](const std::string& rel) {
    std::size_t at = 0;
    std::string sofar;
    std::size_t pos = 0;
    while (pos < rel.size()) {
      std::size_t end = rel.find('/', pos);
      if (end == std::string::npos) end = rel.size();
      sofar += (sofar.empty() ? "" : "/") + rel.substr(pos, end - pos);
      auto [it, added] = by_rel.try_emplace(sofar, nodes.size());
      if (added) {
        nodes.push_back({rel.substr(pos, end - pos)});
        nodes[at].kids.push_back(it->second);
      }
      at = it->second;
      pos = end + 1;
    }
    return at;
  };
  for (const Folder& f : folders) {
    Node& n = nodes[node_of(f.rel)];
    n.own += f.alloc;
    n.flags |= f.flags;
  }
  // Subtree sizes: children were appended after their parents.
  for (std::size_t i = nodes.size(); i-- > 0;) {
    nodes[i].sub += nodes[i].own;
    for (std::size_t k : nodes[i].kids) nodes[i].sub += nodes[k].sub;
  }
  for (Node& n : nodes) {
    std::ranges::sort(n.kids, [&](std::size_t a, std::size_t b) {
      if (nodes[a].sub != nodes[b].sub) return nodes[a].sub > nodes[b].sub;
      return nodes[a].name < nodes[b].name;
    });
  }
  bvx::Meta meta;
  meta.Root = root;
  meta.Created = created_ns;
  meta.Stats = stats;
  auto w = bvx::Writer::Create(path, meta);
  if (!w) return std::unexpected(w.error());
  std::vector<std::size_t> order{0};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (std::size_t k : nodes[order[i]].kids) order.push_back(k);
  }
  for (std::size_t i : order) {
    const Node& n = nodes[i];
    bvx::Dir d;
    d.Name = bvx::AsBytes(i == 0 ? root : n.name);
    d.Sub = {n.sub, n.sub, 0, 0};
    d.SubNaive = n.sub + n.sub / 2;  // distinct naive and exclusive sizes
    d.SubExclusive = n.sub / 2;
    d.DirectAlloc = n.own;
    d.DirectLogical = n.own;
    d.DirectExclusive = n.own;
    d.Flags = n.flags;
    d.ChildCount = static_cast<std::uint32_t>(n.kids.size());
    if (Status st = w->Add(d); !st) return st;
  }
  w->SetStats(stats);
  return w->Close();
}

}  // namespace brevane::carry::testing
