#include "app/transition/scan_kinds.h"

#include "app/transition/id_table.h"

namespace brevane::kit::ScanTransition {

Kinds::Kinds(std::shared_ptr<const IdIndex> index,
             const std::vector<std::optional<Kind>>& byNumber)
    : index_(std::move(index)) {
  list(byNumber.size(),
       [&](std::size_t n) -> std::optional<Kind> { return byNumber[n]; });
}

Kinds::Kinds(std::shared_ptr<const IdIndex> index,
             std::span<const std::uint8_t> byNumber)
    : index_(std::move(index)) {
  list(byNumber.size(), [&](std::size_t n) -> std::optional<Kind> {
    if (byNumber[n] == kNoKind) return std::nullopt;
    return static_cast<Kind>(byNumber[n]);
  });
}

template <class KindOf>
void Kinds::list(std::size_t numbers, KindOf kindOf) {
  placeOf_.assign(numbers, kNone);
  // Through the index, so that a number no id has counts for nothing.
  entries_.reserve(index_->size());
  index_->forEach([&](std::string_view id, IdIndex::Number n) {
    if (n >= numbers) return;
    const std::optional<Kind> kind = kindOf(n);
    if (!kind) return;
    placeOf_[n] = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back({id, *kind});
  });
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
