/*
 * Holds a tree in which joiners stand for folders and the other nodes carry a finished row.
 * Callers descend with joiner, one folder at a time, and append roots to kids; wire then walks
 * down, ordering each level through sorted and adding up sizes on the way back. Sums are not
 * cached, so alloc follows later changes to the tree.
 */
#include "serve/disk_node.h"

#include <algorithm>

#include "cli/names.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

// The library stores a plain int as a signed number, so even a positive one fails this test.
bool Unsigned(const json& row, const char* key) {
  auto it = row.find(key);
  return it != row.end() && it->is_number_unsigned();
}

}  // namespace

std::uint64_t DiskNode::alloc() const {
  if (w) {
    auto it = w->find("alloc");
    return it != w->end() && it->is_number_unsigned() ? it->get<std::uint64_t>()
                                                      : 0;
  }
  std::uint64_t sum = 0;
  for (const DiskNode& k : kids) sum += k.alloc();
  return sum;
}

DiskNode& DiskNode::joiner(const std::string& p) {
  for (DiskNode& k : kids) {
    // A root with the same path is no match: wire returns its row as it is, so kids hung below it
    // would vanish.
    if (!k.w && k.path == p) return k;
  }
  // The returned reference holds only until kids grows again, since the vector may move its
  // elements.
  DiskNode& made = kids.emplace_back();
  made.path = p;
  made.name = lastElement(p);
  return made;
}

std::vector<const DiskNode*> DiskNode::sorted() const {
  std::vector<const DiskNode*> plain, nested;
  for (const DiskNode& k : kids)
    (k.after.empty() ? plain : nested).push_back(&k);
  const auto larger = [](const DiskNode* a, const DiskNode* b) {
    return a->alloc() > b->alloc();
  };
  std::ranges::stable_sort(plain, larger);
  std::ranges::stable_sort(nested, larger);
  std::vector<const DiskNode*> out;
  std::vector<bool> placed(nested.size(), false);
  for (const DiskNode* k : plain) {
    out.push_back(k);
    for (std::size_t i = 0; i < nested.size(); ++i) {
      // With /a at 5 bytes, /b at 9 and /a/x listed after /a, the order is /b, /a, /a/x.
      if (!placed[i] && nested[i]->after == k->path) {
        out.push_back(nested[i]);
        placed[i] = true;
      }
    }
  }
  // An outer root left out (no history at a stop, or not on this volume)
  // must not take its nested roots' bytes with it.
  for (std::size_t i = 0; i < nested.size(); ++i) {
    if (!placed[i]) out.push_back(nested[i]);
  }
  return out;
}

json DiskNode::wire() const {
  if (w) return *w;
  json o = json::object();
  o["kind"] = "joiner";
  o["name"] = cli::encodeName(name);
  o["path"] = cli::encodeName(path);
  o["alloc"] = alloc();
  json children = json::array();
  bool sums = true;
  std::uint64_t logical = 0, naive = 0, exclusive = 0;
  for (const DiskNode* k : sorted()) {
    json row = k->wire();
    if (Unsigned(row, "logical") && Unsigned(row, "naive") &&
        Unsigned(row, "exclusive")) {
      logical += row["logical"].get<std::uint64_t>();
      naive += row["naive"].get<std::uint64_t>();
      exclusive += row["exclusive"].get<std::uint64_t>();
    } else {
      // One child without these fields removes them from the joiner, and so from the joiners above
      // it, rather than showing a partial sum.
      sums = false;
    }
    children.push_back(std::move(row));
  }
  if (sums) {
    o["logical"] = logical;
    o["naive"] = naive;
    o["exclusive"] = exclusive;
  }
  o["children"] = std::move(children);
  return o;
}

std::string lastElement(const std::string& path) {
  if (path == "/") return "/";
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> diskAncestors(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty() || path.front() != '/') return out;
  // The search starts past the leading slash, and the path itself is not added: "/a/b/c" gives
  // "/a" and "/a/b", "/a" gives nothing.
  for (std::size_t slash = path.find('/', 1); slash != std::string_view::npos;
       slash = path.find('/', slash + 1)) {
    out.emplace_back(path.substr(0, slash));
  }
  return out;
}

}  // namespace brevane::serve
