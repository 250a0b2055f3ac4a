#include "app/transition/scan_kinds.h"

#include "app/transition/id_table.h"

namespace brevane::kit::ScanTransition {

Kinds::Kinds(std::shared_ptr<const IdIndex> index,
             std::span<const std::uint8_t> byNumber)
    : index_(std::move(index)), placeOf_(byNumber.size(), kNone) {
  // Through the index, so that a number no id has counts for nothing.
  // Filled as a list of its own through plain pointers, counted aside,
  // then taken over: filling the members reloaded their ends, and their
  // count was worked out anew from the list's ends, at every entry.
  std::vector<KindEntry> entries;
  entries.reserve(index_->size());
  const std::uint8_t* kind = byNumber.data();
  const std::size_t count = byNumber.size();
  std::uint32_t* place = placeOf_.data();
  std::uint32_t listed = 0;
  index_->forEach([&](std::string_view id, IdIndex::Number n) {
    if (n >= count || kind[n] == kNoKind) return;
    place[n] = listed++;
    entries.push_back({id, static_cast<Kind>(kind[n])});
  });
  entries_ = std::move(entries);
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
