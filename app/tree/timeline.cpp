/*
 * Decodes a timeline document and turns it into a displayed tree. Decoding reads the frames and
 * nodes first, then checks sizes and parent indexes across the whole node list, so a failure in
 * either step comes back as a Status. Building does not repeat those checks and relies on a
 * document that passed them. Node indexes written as decimal text become the tree's ids.
 */
#include "app/tree/timeline.h"

#include "app/tree/vtree.h"

namespace brevane::kit {
namespace {

// The checks that keep finish and ancestors from looping or reading past
// the end of a list.
Status checkTree(const Timeline& doc) {
  const auto& nodes = doc.nodes;
  if (nodes.empty()) return Fail("nodes: no node 0");
  const std::size_t frames = nodes[0].a.size();
  if (frames == 0) return Fail("nodes: [0]: a: no sizes");
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string at = "nodes: [" + std::to_string(i) + "]: ";
    if (nodes[i].a.size() != frames) {
      return Fail(at + "a: " + std::to_string(nodes[i].a.size()) +
                  " sizes, node 0 has " + std::to_string(frames));
    }
    // Only the upper bound is tested, since a negative p marks a top node.
    if (nodes[i].p >= static_cast<std::int64_t>(nodes.size())) {
      return Fail(at + "p: no node " + std::to_string(nodes[i].p));
    }
  }
  // 0 unvisited, 1 on the current walk, 2 known to end at a top node.
  std::vector<char> state(nodes.size(), 0);
  std::vector<std::size_t> walk;
  // Follows parents from each node until a top node or one already visited, so each node is walked
  // once. With parents 1 and 0, the walk from 0 marks both and returns to 0, still in state 1: a
  // cycle.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    walk.clear();
    std::int64_t x = static_cast<std::int64_t>(i);
    while (x >= 0 && state[x] == 0) {
      state[x] = 1;
      walk.push_back(static_cast<std::size_t>(x));
      x = nodes[x].p;
    }
    if (x >= 0 && state[x] == 1) {
      return Fail("nodes: [" + std::to_string(x) + "]: p: a parent cycle");
    }
    // Left at 1, these nodes would make a later walk that joins them look like a cycle.
    for (std::size_t w : walk) state[w] = 2;
  }
  return {};
}

}  // namespace

Status Decode(const Json& value, Timeline::Frame& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("date", out.date)
      .required("used", out.used)
      .strict("eta_days", out.eta_days)
      .status();
}

Status Decode(const Json& value, Timeline::Node& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("n", out.n)
      .required("p", out.p)
      .required("a", out.a)
      .strict("ns", out.ns)
      .strict("xs", out.xs)
      .status();
}

Status Decode(const Json& value, Timeline& out) {
  if (Status s = ExpectObject(value); !s) return s;
  Status s = Fields(value)
                 .required("root", out.root)
                 .required("unit", out.unit)
                 .required("capacity", out.capacity)
                 .required("reserve", out.reserve)
                 .required("frames", out.frames)
                 .required("nodes", out.nodes)
                 .status();
  if (!s) return s;
  // out is already filled when this fails, so callers must go by the status.
  return checkTree(out);
}

VTree VTree::timeline(const Timeline& doc) {
  VTree tree;
  tree.unit = static_cast<double>(doc.unit);
  tree.nodes.reserve(doc.nodes.size());
  tree.order.reserve(doc.nodes.size());
  for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
    const Timeline::Node& in = doc.nodes[i];
    std::optional<std::string> parent;
    if (in.p >= 0) parent = std::to_string(in.p);
    // Node 0 gets id "0", which is the tree's default root.
    VNode node(std::to_string(i), in.n, std::move(parent),
               std::vector<double>(in.a.begin(), in.a.end()));
    node.ns = static_cast<double>(in.ns.value_or(0));
    node.xs = static_cast<double>(in.xs.value_or(0));
    tree.order.push_back(node.id);
    tree.nodes.insert(std::move(node));
  }
  // A second pass, because a parent may come after its child in the list.
  for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
    if (doc.nodes[i].p < 0) continue;
    if (VNode* parent = tree.nodes.findToEdit(std::to_string(doc.nodes[i].p))) {
      parent->kids.push_back(std::to_string(i));
    }
  }
  tree.finish();
  return tree;
}

}  // namespace brevane::kit
