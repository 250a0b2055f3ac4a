/*
 * Keeps nodes in one array and finds them by id through an index of array positions. Copies of a
 * table share the index until one of them is about to change it, when ownIndex gives that table
 * its own. Positions stay dense: a new node goes at the end, and an erased one is replaced by the
 * last, so a node's number can change on erase.
 */
#include "kit/node_table.h"

namespace brevane::kit {

NodeTable::NodeTable(const NodeTable& other) : index_(other.index_) {
  // Leaves an eighth spare, so 8000 nodes get room for 9000 and a few inserts after the copy need
  // no reallocation.
  nodes_.reserve(other.nodes_.size() + other.nodes_.size() / 8);
  nodes_ = other.nodes_;
}

NodeTable& NodeTable::operator=(const NodeTable& other) {
  if (this != &other) {
    nodes_.reserve(other.nodes_.size() + other.nodes_.size() / 8);
    nodes_ = other.nodes_;
    index_ = other.index_;
  }
  return *this;
}

std::optional<NodeTable::Number> NodeTable::number(std::string_view id) const {
  auto it = index_->find(id);
  if (it == index_->end()) return std::nullopt;
  return it->second;
}

std::vector<NodeTable::Number> NodeTable::numbers(
    std::span<const std::string> ids) const {
  std::vector<Number> out(ids.size());
  numbers([&](std::size_t i) -> std::string_view { return ids[i]; }, out);
  return out;
}

NodeTable::KidNumbers NodeTable::kidNumbers() const {
  KidNumbers out;
  // Running totals: nodes with 2, 0 and 3 kids give 0, 2, 2, 5, so the kids of node i lie in `at`
  // from start[i] up to start[i + 1].
  out.start.assign(nodes_.size() + 1, 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    out.start[i + 1] =
        out.start[i] + static_cast<Number>(nodes_[i].kids.size());
  }
  std::vector<std::string_view> ids;
  ids.reserve(out.start.back());
  for (const VNode& node : nodes_) {
    for (const std::string& kid : node.kids) ids.push_back(kid);
  }
  out.at.resize(ids.size());
  numbers([&](std::size_t k) { return ids[k]; }, out.at);
  return out;
}

// The pointer leads into the node array, so an insert or erase may leave it dangling.
const VNode* NodeTable::find(std::string_view id) const {
  auto it = index_->find(id);
  return it == index_->end() ? nullptr : &nodes_[it->second];
}

VNode* NodeTable::find(std::string_view id) {
  auto it = index_->find(id);
  return it == index_->end() ? nullptr : &nodes_[it->second];
}

IdIndex& NodeTable::ownIndex() {
  if (index_.use_count() > 1) index_ = std::make_shared<IdIndex>(*index_);
  return *index_;
}

void NodeTable::insert(VNode node) {
  IdIndex& index = ownIndex();
  if (index.tryEmplace(node.id, static_cast<Number>(nodes_.size()))) {
    nodes_.push_back(std::move(node));
  } else {
    // A known id keeps its number; its node is replaced in place.
    nodes_[index.find(node.id)->second] = std::move(node);
  }
}

std::optional<NodeTable::Number> NodeTable::insertNew(VNode node) {
  IdIndex& index = ownIndex();
  const auto n = static_cast<Number>(nodes_.size());
  if (!index.tryEmplace(node.id, n)) return std::nullopt;
  nodes_.push_back(std::move(node));
  return n;
}

void NodeTable::erase(std::string_view id) {
  IdIndex& index = ownIndex();
  auto it = index.find(id);
  if (it == index.end()) return;
  const Number gone = it->second;
  // Goes before the node is overwritten, since id may view that node's own text.
  index.erase(id);
  const Number last = static_cast<Number>(nodes_.size() - 1);
  // When the last node itself goes, there is nothing to move and its id is no longer in the index
  // to assign.
  if (gone != last) {
    nodes_[gone] = std::move(nodes_[last]);
    index.assign(nodes_[gone].id, gone);
  }
  nodes_.pop_back();
}

void NodeTable::reserve(std::size_t n) {
  nodes_.reserve(n);
  ownIndex().reserve(n);
}

bool operator==(const NodeTable& x, const NodeTable& y) {
  // Ids are unique within a table, so equal sizes and a match for each node of x suffice; the
  // order of the nodes does not count.
  if (x.size() != y.size()) return false;
  for (const VNode& node : x.nodes_) {
    const VNode* other = y.find(node.id);
    if (other == nullptr || !(*other == node)) return false;
  }
  return true;
}

}  // namespace brevane::kit
