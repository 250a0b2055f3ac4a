#include "app/transition/scan_kinds.h"

#include "app/transition/id_table.h"

namespace brevane::kit::ScanTransition {

Kinds::Kinds(std::shared_ptr<const IdIndex> index,
             std::span<const std::uint8_t> byNumber)
    : index_(std::move(index)), placeOf_(byNumber.size(), kNone) {
  // Through the index, so that a number no id has counts for nothing.
  // Filled through plain pointers and counted aside: filling the members
  // reloaded their ends at every entry.
  const std::uint8_t* kind = byNumber.data();
  const std::size_t count = byNumber.size();
  std::uint32_t* place = placeOf_.data();
  KindEntry* const entries = room(index_->size());
  std::uint32_t made = 0;
  index_->forEach([&](std::string_view id, IdIndex::Number n) {
    if (n >= count) return;
    const std::uint8_t k = kind[n];
    if (k == kNoKind) return;
    place[n] = made;
    std::construct_at(entries + made, id, static_cast<Kind>(k));
    ++made;
  });
  listed(made);
}

Kinds::const_iterator Kinds::find(std::string_view id) const {
  if (!index_) return end();
  const IdIndex::const_iterator at = index_->find(id);
  if (at == index_->end() || at->second >= placeOf_.size() ||
      placeOf_[at->second] == kNone) {
    return end();
  }
  return begin() + placeOf_[at->second];
}

Kind Kinds::at(std::string_view id) const {
  return valueAt(*this, id, "no kind for this id");
}

bool operator==(const Kinds& x, const Kinds& y) { return holdsExactly(y, x); }

}  // namespace brevane::kit::ScanTransition
