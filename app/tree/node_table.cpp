/*
 * Keeps nodes in fixed-size blocks addressed by number, beside an index that maps each id to its
 * number. Copies of a table share blocks and index through shared pointers, so a change first
 * takes its own copy of whatever piece is still shared, then writes. The block list, the list of
 * block starts, the size and the index have to change in step: a start left pointing into a
 * replaced block would send reads by number to the wrong nodes. Bulk lookups try likely numbers
 * first, check them against the id, and hash only what is left.
 */
#include "app/tree/node_table.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <utility>

namespace brevane::kit {

NodeTable::NodeTable(const NodeTable& other)
    : size_(other.size_), index_(other.index_) {
  // Room is reserved before the assignment because assigning into a vector that is large enough
  // keeps its capacity. With 320 blocks this gives 320 + 40 + 1 = 361 slots; the final 1 leaves a
  // spare slot even under eight blocks. Only pointers are copied here, not nodes.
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

// The source ends with size 0 and a null index, so it has to be assigned a table again before any
// lookup by id or insertion.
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
  // Full capacity comes first, so that later pushes into this block do not reallocate it and leave
  // its entry in starts_ dangling.
  copy->reserve(kBlock);
  copy->assign(blocks_[b]->begin(), blocks_[b]->end());
  starts_[b] = copy->data();
  blocks_[b] = std::move(copy);
}

// The block must already have its full capacity reserved, even when empty, since its data address
// is recorded here once and relied on afterwards.
void NodeTable::append(std::shared_ptr<Block> block) {
  starts_.push_back(block->data());
  blocks_.push_back(std::move(block));
}

VNode& NodeTable::push() { return push(SharedText()); }

void NodeTable::makeRoom() {
  // At size 128 two blocks are full and a third is begun; at size 130 the last block has room, so
  // the reason for the call is that another table shares it.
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
  // The last block held just the dropped node, so letting go of the pointer is enough, and no copy
  // is made even if another table shares the block.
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
  // Running sums of kid counts: nodes with 2, 0 and 3 kids give 0, 2, 2, 5. The last entry is the
  // total, and exists even for an empty table.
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
    // Guess lists may come from another tree, so a range that is missing, reversed or past the end
    // counts as no guess.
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
      // The guess advances only on a match. For kids a, b, c with guesses for a and c, b goes to
      // the lookup and c still meets its own guess.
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

NumberList NodeTable::numbersAlong(std::span<const SharedText> ids) const {
  return numbersAlongOf(ids);
}

NumberList NodeTable::numbersAlong(std::span<const std::string> ids) const {
  return numbersAlongOf(ids);
}

template <class Text>
NumberList NodeTable::numbersAlongOf(std::span<const Text> ids) const {
  NumberList out(ids.size(), kMissing);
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
    // An id without a node keeps kMissing and leaves next alone, so the following id is still
    // tried at the expected number.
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
    // The replaced node's number stays, so the index needs no change.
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
  // Read before adding, which raises size_.
  const auto n = static_cast<Number>(size_);
  if (addNewNode(id) == nullptr) return std::nullopt;
  return n;
}

// With five nodes, erasing number 1 moves node 4 into slot 1, points its id there, then drops slot
// 4. The id is last used before the slot is overwritten, so it may view the erased node's own
// text.
void NodeTable::erase(std::string_view id) {
  IdIndex& index = ownIndex();
  auto it = index.find(id);
  if (it == index.end()) return;
  const Number gone = it->second;
  index.erase(id);
  const Number last = static_cast<Number>(size_ - 1);
  if (gone != last) {
    // Editing the gap first also settles sharing when both nodes lie in one block: that block is
    // then this table's own, and the last node can be moved.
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
  // Counts all nodes, not extra ones, and rounds up: 130 nodes need 3 slots. The blocks themselves
  // are allocated as nodes arrive.
  blocks_.reserve((n + kBlock - 1) >> kBlockBits);
  starts_.reserve(blocks_.capacity());
  ownIndex().reserve(n);
}

NodeTable NodeTable::without(std::span<const char> gone, std::size_t room,
                             std::vector<Number>* numbering) const {
  return withoutMade(gone, room, numbering, CopyWhole{});
}

std::vector<NodeTable::Number> NodeTable::goners(std::span<const char> marks,
                                                 std::size_t going) {
  std::vector<Number> out;
  out.reserve(going);
  // Few nodes go: the marks are read a word at a time, and only a word
  // holding a mark is looked into.
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  // For 20 marks and 8-byte words, 16 are read by word and the last 4 singly.
  const std::size_t whole = marks.size() - marks.size() % kWord;
  auto look = [&](std::size_t from, std::size_t to) {
    for (std::size_t n = from; n < to; ++n) {
      if (marks[n] != 0) out.push_back(static_cast<Number>(n));
    }
  };
  for (std::size_t n = 0; n < whole; n += kWord) {
    std::uint64_t word;
    std::memcpy(&word, marks.data() + n, kWord);
    if (word != 0) look(n, n + kWord);
  }
  look(whole, marks.size());
  return out;
}

bool operator==(const NodeTable& x, const NodeTable& y) {
  // Ids are unique within a table, so equal sizes and finding each id of x in y prove the id sets
  // equal.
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
