#include "app/tree/node_table.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace brevane::kit {

NodeTable::NodeTable(const NodeTable& other)
    : size_(other.size_), index_(other.index_) {
  blocks_.reserve(other.blocks_.size() + other.blocks_.size() / 8 + 1);
  blocks_ = other.blocks_;
  starts_.reserve(blocks_.capacity());
  starts_ = other.starts_;
}

NodeTable& NodeTable::operator=(const NodeTable& other) {
  if (this != &other) {
    blocks_.reserve(other.blocks_.size() + other.blocks_.size() / 8 + 1);
    blocks_ = other.blocks_;
    starts_.reserve(blocks_.capacity());
    starts_ = other.starts_;
    size_ = other.size_;
    index_ = other.index_;
  }
  return *this;
}

NodeTable::NodeTable(NodeTable&& other) noexcept
    : blocks_(std::move(other.blocks_)),
      starts_(std::move(other.starts_)),
      size_(std::exchange(other.size_, 0)),
      index_(std::move(other.index_)) {}

NodeTable& NodeTable::operator=(NodeTable&& other) noexcept {
  if (this != &other) {
    blocks_ = std::move(other.blocks_);
    starts_ = std::move(other.starts_);
    size_ = std::exchange(other.size_, 0);
    index_ = std::move(other.index_);
  }
  return *this;
}

void NodeTable::unshare(std::size_t b) {
  auto copy = std::make_shared<Block>();
  copy->reserve(kBlock);
  copy->assign(blocks_[b]->begin(), blocks_[b]->end());
  starts_[b] = copy->data();
  blocks_[b] = std::move(copy);
}

void NodeTable::append(std::shared_ptr<Block> block) {
  starts_.push_back(block->data());
  blocks_.push_back(std::move(block));
}

VNode& NodeTable::push() { return push(SharedText()); }

void NodeTable::makeRoom() {
  if ((size_ & (kBlock - 1)) == 0) {
    auto block = std::make_shared<Block>();
    block->reserve(kBlock);
    append(std::move(block));
  } else {
    unshare(blocks_.size() - 1);
  }
}

void NodeTable::pop() {
  --size_;
  if ((size_ & (kBlock - 1)) == 0) {
    blocks_.pop_back();
    starts_.pop_back();
    return;
  }
  if (blocks_.back().use_count() > 1) unshare(blocks_.size() - 1);
  blocks_.back()->pop_back();
}

VNode* NodeTable::findToEdit(std::string_view id) {
  auto it = index_->find(id);
  return it == index_->end() ? nullptr : &edit(it->second);
}

std::optional<NodeTable::Number> NodeTable::number(std::string_view id) const {
  auto it = index_->find(id);
  if (it == index_->end()) return std::nullopt;
  return it->second;
}

std::vector<NodeTable::Number> NodeTable::numbers(
    std::span<const SharedText> ids) const {
  return numbersOf(ids);
}

std::vector<NodeTable::Number> NodeTable::numbers(
    std::span<const std::string> ids) const {
  return numbersOf(ids);
}

template <class Text>
std::vector<NodeTable::Number> NodeTable::numbersOf(
    std::span<const Text> ids) const {
  std::vector<Number> out(ids.size());
  numbers([&](std::size_t i) -> std::string_view { return ids[i]; }, out);
  return out;
}

NodeTable::KidNumbers NodeTable::kidNumbers() const {
  return kidNumbers({}, {});
}

NodeTable::KidNumbers NodeTable::kidNumbers(
    std::span<const Number> guessStart,
    std::span<const Number> guessKids) const {
  const std::size_t count = size_;
  KidNumbers out;
  out.start.assign(count + 1, 0);
  for (std::size_t i = 0; i < count; ++i) {
    out.start[i + 1] =
        out.start[i] + static_cast<Number>((*this)[i].kids.size());
  }
  out.at.resize(out.start.back());
  // Kids the guess did not settle, by place in out.at, looked up together.
  std::vector<Number> missed;
  std::vector<std::string_view> missedIds;
  auto guessed = [&](std::size_t i) -> std::span<const Number> {
    if (i + 1 < guessStart.size() && guessStart[i] <= guessStart[i + 1] &&
        guessStart[i + 1] <= guessKids.size()) {
      return guessKids.subspan(guessStart[i],
                               guessStart[i + 1] - guessStart[i]);
    }
    return {};
  };
  // Checking a guess reads a node far from the last one. The guesses of
  // a finished tree's links come in the order they are checked, so the
  // nodes some way ahead in them are fetched early. Their ids' bytes are
  // not: a kid's id is the node's own text, which compares equal without
  // a look at the bytes.
  constexpr std::size_t kAhead = 16;
  auto fetch = [&](std::size_t from, std::size_t to) {
    for (std::size_t q = from; q < to && q < guessKids.size(); ++q) {
      const Number g = guessKids[q];
      if (g < count) __builtin_prefetch(&(*this)[g].id);
    }
  };
  for (std::size_t i = 0; i < count; ++i) {
    const std::span<const Number> guess = guessed(i);
    if (!guess.empty()) {
      const std::size_t q = guessStart[i];
      fetch(q + kAhead, q + guess.size() + kAhead);
    }
    std::size_t next = 0;
    Number place = out.start[i];
    for (const SharedText& kid : (*this)[static_cast<Number>(i)].kids) {
      if (next < guess.size() && holds(guess[next], kid)) {
        out.at[place] = guess[next++];
      } else {
        missed.push_back(place);
        missedIds.push_back(kid);
      }
      ++place;
    }
  }
  std::vector<Number> found(missed.size());
  numbers([&](std::size_t k) { return missedIds[k]; }, found);
  for (std::size_t k = 0; k < missed.size(); ++k) out.at[missed[k]] = found[k];
  return out;
}

std::vector<NodeTable::Number> NodeTable::numbersAlong(
    std::span<const SharedText> ids) const {
  return numbersAlongOf(ids);
}

std::vector<NodeTable::Number> NodeTable::numbersAlong(
    std::span<const std::string> ids) const {
  return numbersAlongOf(ids);
}

template <class Text>
std::vector<NodeTable::Number> NodeTable::numbersAlongOf(
    std::span<const Text> ids) const {
  std::vector<Number> out(ids.size(), kMissing);
  Number next = 0;
  std::size_t looked = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (holds(next, ids[i])) {
      out[i] = next++;
      continue;
    }
    // Ids that follow no order here: the rest in bulk, which overlaps the
    // lookups' loads.
    if (4 * looked > i + 64) {
      numbers([&](std::size_t k) -> std::string_view { return ids[i + k]; },
              std::span(out).subspan(i));
      break;
    }
    ++looked;
    const std::optional<Number> n = number(ids[i]);
    if (!n) continue;
    out[i] = *n;
    next = *n + 1;
  }
  return out;
}

const VNode* NodeTable::find(std::string_view id) const {
  auto it = index_->find(id);
  return it == index_->end() ? nullptr : &(*this)[it->second];
}

void NodeTable::unshareIndex() { index_ = std::make_shared<IdIndex>(*index_); }

void NodeTable::insert(VNode node) {
  IdIndex& index = ownIndex();
  if (index.tryEmplace(node.id, static_cast<Number>(size_))) {
    push() = std::move(node);
  } else {
    edit(index.find(node.id)->second) = std::move(node);
  }
}

std::optional<NodeTable::Number> NodeTable::insertNew(VNode node) {
  IdIndex& index = ownIndex();
  const auto n = static_cast<Number>(size_);
  if (!index.tryEmplace(node.id, n)) return std::nullopt;
  push() = std::move(node);
  return n;
}

std::optional<NodeTable::Number> NodeTable::addNew(const SharedText& id) {
  const auto n = static_cast<Number>(size_);
  if (addNewNode(id) == nullptr) return std::nullopt;
  return n;
}

void NodeTable::erase(std::string_view id) {
  IdIndex& index = ownIndex();
  auto it = index.find(id);
  if (it == index.end()) return;
  const Number gone = it->second;
  index.erase(id);
  const Number last = static_cast<Number>(size_ - 1);
  if (gone != last) {
    VNode& into = edit(gone);
    // The last node moves when no other table holds it.
    if (blocks_.back().use_count() == 1) {
      into = std::move(edit(last));
    } else {
      into = (*this)[last];
    }
    index.assign(into.id, gone);
  }
  pop();
}

void NodeTable::reserve(std::size_t n) {
  blocks_.reserve((n + kBlock - 1) >> kBlockBits);
  starts_.reserve(blocks_.capacity());
  ownIndex().reserve(n);
}

NodeTable NodeTable::without(std::span<const char> gone, std::size_t room,
                             std::vector<Number>* numbering) const {
  return withoutMade(gone, room, numbering, {});
}

NodeTable NodeTable::withoutMade(std::span<const char> gone, std::size_t room,
                                 std::vector<Number>* numbering,
                                 Maker make) const {
  const std::size_t count = size_;
  auto goes = [&](std::size_t n) { return n < gone.size() && gone[n] != 0; };
  // Marks past the last node count for nothing.
  const std::span<const char> marks = gone.first(std::min(count, gone.size()));
  const auto kept = count - static_cast<std::size_t>(std::ranges::count_if(
                                marks, [](char g) { return g != 0; }));
  std::vector<Number> unused;
  std::vector<Number>& now = numbering != nullptr ? *numbering : unused;
  if (numbering != nullptr) now.assign(count, kMissing);
  NodeTable out;
  if (kept < count / 2) {
    // Most nodes go (a refine of a folder near the root): indexing the
    // few kept ones afresh beats copying the index and erasing the rest.
    out.reserve(kept + room);
    for (std::size_t n = 0; n < count; ++n) {
      if (goes(n)) continue;
      const auto m = static_cast<Number>(out.size_);
      out.index_->tryEmplace((*this)[static_cast<Number>(n)].id, m);
      // The copy is fresh: its last block is never shared.
      if ((out.size_ & (kBlock - 1)) == 0) out.makeRoom();
      ++out.size_;
      make(*out.blocks_.back(), (*this)[static_cast<Number>(n)],
           static_cast<Number>(n));
      if (numbering != nullptr) now[n] = m;
    }
    return out;
  }
  out.index_ = index_;
  out.size_ = kept;
  // The few numbers that go, rising: the passes below visit them, not
  // every node again.
  std::vector<Number> goners;
  goners.reserve(count - kept);
  for (std::size_t n = 0; n < marks.size(); ++n) {
    if (marks[n] != 0) goners.push_back(static_cast<Number>(n));
  }
  if (numbering != nullptr) {
    std::iota(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(kept),
              Number{0});
    for (const Number g : goners) {
      if (g < kept) now[g] = kMissing;
    }
  }
  if (kept != count) {
    // With the room asked for: the ids added next fill it, not a copy of
    // the index grown once more.
    out.index_ = std::make_shared<IdIndex>(*index_, room);
    for (const Number g : goners) out.index_->erase((*this)[g].id);
  }
  // The kept nodes numbered from `kept` up fill, in order, the gaps below.
  // A block with no gap and no node past `kept` is shared; any other is
  // made anew, each node copied once.
  const std::size_t blocks = (kept + kBlock - 1) >> kBlockBits;
  out.blocks_.reserve(((kept + room + kBlock - 1) >> kBlockBits) + 1);
  out.starts_.reserve(out.blocks_.capacity());
  std::size_t high = kept;
  auto next = goners.begin();
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::size_t first = b << kBlockBits;
    const std::size_t end = std::min(first + kBlock, kept);
    while (next != goners.end() && *next < first) ++next;
    const bool whole = make.call == nullptr &&
                       blocks_[b]->size() == end - first &&
                       (next == goners.end() || *next >= end);
    if (whole) {
      out.append(blocks_[b]);
      continue;
    }
    auto block = std::make_shared<Block>();
    block->reserve(kBlock);
    for (std::size_t n = first; n < end; ++n) {
      std::size_t from = n;
      if (goes(n)) {
        while (goes(high)) ++high;
        from = high++;
        out.index_->assign((*this)[static_cast<Number>(from)].id,
                           static_cast<Number>(n));
        if (numbering != nullptr) now[from] = static_cast<Number>(n);
      }
      make(*block, (*this)[static_cast<Number>(from)],
           static_cast<Number>(from));
    }
    out.append(std::move(block));
  }
  return out;
}

bool operator==(const NodeTable& x, const NodeTable& y) {
  if (x.size() != y.size()) return false;
  for (const VNode& node : x.all()) {
    const VNode* other = y.find(node.id);
    if (other == nullptr || (other != &node && !(*other == node))) {
      return false;
    }
  }
  return true;
}

}  // namespace brevane::kit
