// The read-only questions of the displayed tree: nodes, ancestors, paths,
// breadcrumbs and the identity of a node across trees.
#include <map>
#include <unordered_set>

#include "app/records/place_key.h"
#include "app/tree/vtree.h"

namespace brevane::kit {
namespace {

// The last component of a name by path rules; "/" for an empty name or one
// of slashes only.
std::string lastComponent(const std::string& name) {
  std::size_t end = name.find_last_not_of('/');
  if (end == std::string::npos) return "/";
  std::size_t begin = name.rfind('/', end);
  begin = begin == std::string::npos ? 0 : begin + 1;
  return name.substr(begin, end + 1 - begin);
}

// The non-empty components of a path.
std::vector<std::string> pathParts(const std::string& full) {
  std::vector<std::string> parts;
  std::size_t pos = 0;
  while (pos < full.size()) {
    std::size_t next = full.find('/', pos);
    if (next == std::string::npos) next = full.size();
    if (next > pos) parts.push_back(full.substr(pos, next - pos));
    pos = next + 1;
  }
  return parts;
}

Breadcrumb crumbOf(const VNode& node) {
  return {node.handle.value_or(""), lastComponent(node.name), node.id,
          std::nullopt};
}

}  // namespace

std::string VNode::matchKey() const {
  if (ident) return *ident;
  return placeKey();
}

std::string VNode::placeKey() const { return kit::placeKey(kind, rawName); }

bool VNode::synthetic() const {
  return role && *role != DiskRole::volume && *role != DiskRole::root &&
         *role != DiskRole::joiner;
}

const VNode* VTree::node(const std::optional<std::string>& id) const {
  return id ? nodes.find(*id) : nullptr;
}

const VNode& VTree::operator[](std::string_view id) const {
  return *nodes.find(id);
}

int VTree::frames() const {
  const VNode* top = nodes.find(root);
  return top == nullptr ? 1 : static_cast<int>(top->a.size());
}

std::vector<std::string> VTree::ancestors(const std::string& id) const {
  std::vector<std::string> up{id};
  // A parent cycle (a broken tree) ends the walk instead of looping.
  std::unordered_set<std::string_view> seen{id};
  for (const VNode* at = nodes.find(id); at != nullptr && at->parent;) {
    if (!seen.insert(*at->parent).second) break;
    up.push_back(*at->parent);
    at = nodes.find(*at->parent);
  }
  return {up.rbegin(), up.rend()};
}

std::string VTree::path(const std::string& id) const {
  return joinedPath(id, false);
}

std::string VTree::pathBytes(const std::string& id) const {
  return joinedPath(id, true);
}

std::string VTree::joinedPath(const std::string& id, bool raw) const {
  auto fullOf = [raw](const VNode& at) -> const std::optional<std::string>& {
    return raw && at.facts->rawFullPath ? at.facts->rawFullPath
                                        : at.facts->fullPath;
  };
  std::vector<std::string> up = ancestors(id);
  std::size_t base = up.size();
  for (std::size_t i = up.size(); i-- > 0;) {
    const VNode* at = nodes.find(up[i]);
    if (at != nullptr && fullOf(*at)) {
      base = i;
      break;
    }
  }
  auto nameAt = [&](std::size_t i) -> std::string {
    const VNode* at = nodes.find(up[i]);
    if (at == nullptr) return {};
    return raw ? at->rawName : at->name;
  };
  std::string out;
  std::size_t from = 0;
  if (base < up.size()) {
    out = *fullOf(*nodes.find(up[base]));
    if (base + 1 == up.size()) return out;
    if (!out.ends_with('/')) out += '/';
    from = base + 1;
  }
  for (std::size_t i = from; i < up.size(); ++i) {
    if (i > from) out += '/';
    out += nameAt(i);
  }
  return out;
}

std::vector<Breadcrumb> VTree::crumbs(const std::string& id) const {
  std::vector<std::string> up = ancestors(id);
  std::vector<Breadcrumb> out;
  std::optional<std::size_t> nested;
  for (std::size_t i = up.size(); i-- > 0;) {
    const VNode* at = nodes.find(up[i]);
    if (at != nullptr && at->role == DiskRole::root && at->facts->inside) {
      nested = i;
      break;
    }
  }
  const VNode* r = nested ? nodes.find(up[*nested]) : nullptr;
  if (r == nullptr || !r->facts->fullPath ||
      !r->facts->fullPath->starts_with('/')) {
    for (const std::string& x : up) {
      if (const VNode* at = nodes.find(x)) out.push_back(crumbOf(*at));
    }
    return out;
  }
  // Folders by the bytes of their path, the first in order winning.
  std::map<std::string, std::string> byPath;
  for (const SharedText& x : order) {
    const VNode* at = nodes.find(x);
    if (at != nullptr && at->kind == NodeKind::dir && !at->rest) {
      byPath.try_emplace(pathBytes(x), x);
    }
  }
  if (const VNode* top = nodes.find(up.front())) out.push_back(crumbOf(*top));
  // Labels from the display text, paths from the bytes: a crumb's path goes
  // to the engine, and a name that is not UTF-8 or holds a control
  // character would name another folder as text. Display text keeps every
  // "/", so both split alike.
  std::vector<std::string> parts = pathParts(*r->facts->fullPath);
  std::vector<std::string> rawParts =
      r->facts->rawFullPath ? pathParts(*r->facts->rawFullPath) : parts;
  if (rawParts.size() != parts.size()) rawParts = parts;
  std::string running;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    running += "/" + rawParts[k];
    Breadcrumb crumb{"", parts[k], std::nullopt, running};
    if (k + 1 == parts.size()) {
      crumb.nodeID = r->id;
      crumb.handle = r->handle.value_or("");
    } else if (auto it = byPath.find(running); it != byPath.end()) {
      crumb.nodeID = it->second;
      crumb.handle = nodes.find(it->second)->handle.value_or("");
    }
    out.push_back(std::move(crumb));
  }
  for (std::size_t i = *nested + 1; i < up.size(); ++i) {
    if (const VNode* at = nodes.find(up[i])) out.push_back(crumbOf(*at));
  }
  return out;
}

}  // namespace brevane::kit
