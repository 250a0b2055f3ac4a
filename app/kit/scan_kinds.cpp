/*
 * Fills and reads a table of kinds held by node number, with a shared id index turning ids into
 * numbers and giving the order of iteration. An id whose number has no kind is treated as absent
 * by iteration, find and at alike.
 */
#include "kit/scan_kinds.h"

#include <stdexcept>

namespace brevane::kit::ScanTransition {

Kinds::Kinds(std::shared_ptr<const IdIndex> index,
             const std::vector<std::optional<Kind>>& byNumber)
    : index_(std::move(index)), byNumber_(byNumber.size(), kNone) {
  // Through the index, so that a number no id has counts for nothing.
  for (const auto& [id, n] : *index_) {
    // Numbers beyond the list are passed over, and size_ counts just the ids that got a kind.
    if (n >= byNumber.size() || !byNumber[n]) continue;
    byNumber_[n] = static_cast<std::uint8_t>(*byNumber[n]);
    ++size_;
  }
}

void Kinds::const_iterator::settle() {
  const IdIndex::const_iterator end = kinds_->index_->end();
  for (; at_ != end; ++at_) {
    const std::uint8_t kind = kinds_->kindOf(at_->second);
    if (kind != kNone) {
      entry_ = {at_->first, static_cast<Kind>(kind)};
      return;
    }
  }
}

Kinds::const_iterator Kinds::begin() const {
  // Without an index, begin, end and find give equal default iterators, so an empty table iterates
  // over nothing.
  if (!index_) return {};
  return {this, index_->begin()};
}

Kinds::const_iterator Kinds::end() const {
  if (!index_) return {};
  return {this, index_->end()};
}

Kinds::const_iterator Kinds::find(std::string_view id) const {
  if (!index_) return {};
  const IdIndex::const_iterator at = index_->find(id);
  // An id without a kind must give end here, as the iterator's constructor would otherwise settle
  // on the next id that has one.
  if (at == index_->end() || kindOf(at->second) == kNone) return end();
  return {this, at};
}

Kind Kinds::at(std::string_view id) const {
  const const_iterator it = find(id);
  if (it == end()) throw std::out_of_range("no kind for this id");
  return it->second;
}

bool operator==(const Kinds& x, const Kinds& y) {
  if (x.size() != y.size()) return false;
  for (const auto& [id, kind] : x) {
    const Kinds::const_iterator other = y.find(id);
    if (other == y.end() || other->second != kind) return false;
  }
  return true;
}

}  // namespace brevane::kit::ScanTransition
