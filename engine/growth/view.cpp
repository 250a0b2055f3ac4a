// Indexing a summary for lookups by key, by file id and by parent.
#include <algorithm>
#include <bit>

#include "growth/compare.h"

namespace brevane::growth {

namespace {

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

std::uint64_t HashKey(const Key& k) {
  return Mix(k.FileID ^ Mix(static_cast<std::uint64_t>(k.CrtimeSec)));
}

// Open addressing at most half full.
std::uint64_t MaskFor(std::size_t n) {
  return std::bit_ceil(std::max<std::size_t>(16, n * 2)) - 1;
}

// How far ahead of its use a loop of lookups asks for a slot.
constexpr std::uint32_t kViewAhead = 16;

}  // namespace

const Error& ErrParentCycle() {
  static const Error kErr =
      Error::Sentinel("growth: summary parent links form a cycle");
  return kErr;
}

Result<View> View::Make(Summary s) {
  const std::size_t n = s.Records.size();
  if (n >= kNone) return Fail("growth: summary has too many records");
  View v;
  v.s_ = std::move(s);
  const auto& recs = v.s_.Records;

  // A repeated file id keeps the last record; the records it displaced
  // are remembered for the key table.
  v.id_mask_ = MaskFor(n);
  v.ids_ = BigArray<Slot>(v.id_mask_ + 1);
  std::vector<std::uint32_t> displaced;
  for (std::uint32_t p = 0; p < n; ++p) {
    if (p + kViewAhead < n) v.Prefetch(recs[p + kViewAhead].FileID);
    const Record& r = recs[p];
    for (std::uint64_t h = Mix(r.FileID);; ++h) {
      Slot& slot = v.ids_[h & v.id_mask_];
      if (slot.Pos1 == 0 || slot.FileID == r.FileID) {
        if (slot.Pos1 != 0) displaced.push_back(slot.Pos1 - 1);
        slot = {r.FileID, r.CrtimeSec, p + 1};
        break;
      }
    }
    if (r.Parent == 0) v.root_ = p;
  }
  // Displaced records come in record order for each file id, so the last
  // record of a repeated key is written last.
  if (!displaced.empty()) {
    v.key_mask_ = MaskFor(displaced.size());
    v.keys_ = BigArray<Slot>(v.key_mask_ + 1);
    for (std::uint32_t p : displaced) {
      const Record& r = recs[p];
      if (v.FindID(r.FileID)->CrtimeSec == r.CrtimeSec) continue;
      for (std::uint64_t h = HashKey(r.key());; ++h) {
        Slot& slot = v.keys_[h & v.key_mask_];
        if (slot.Pos1 == 0 ||
            (slot.FileID == r.FileID && slot.CrtimeSec == r.CrtimeSec)) {
          slot = {r.FileID, r.CrtimeSec, p + 1};
          break;
        }
      }
    }
  }

  v.parent_ = BigArray<std::uint32_t>(n);
  std::ranges::fill(v.parent_, kNone);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (p + kViewAhead < n) v.Prefetch(recs[p + kViewAhead].Parent);
    if (recs[p].Parent == 0) continue;
    std::uint32_t q = v.ByFileID(recs[p].Parent);
    if (q != p) v.parent_[p] = q;
  }

  // Every walk up must end: follow each chain once, marking records in
  // progress; meeting one of them again is a circle.
  {
    enum : std::uint8_t { kUnseen, kOnPath, kDone };
    BigArray<std::uint8_t> state(n);  // all kUnseen
    std::vector<std::uint32_t> path;
    for (std::uint32_t start = 0; start < n; ++start) {
      path.clear();
      std::uint32_t p = start;
      while (p != kNone && state[p] == kUnseen) {
        state[p] = kOnPath;
        path.push_back(p);
        p = v.parent_[p];
      }
      if (p != kNone && state[p] == kOnPath) return Fail(ErrParentCycle());
      for (std::uint32_t q : path) state[q] = kDone;
    }
  }

  // Each record's range ends where the counts add up to; filling from the
  // last record down moves every start to its place and keeps record
  // order within a range.
  v.child_start_ = BigArray<std::uint32_t>(n + 1);
  auto& start = v.child_start_;
  for (std::uint32_t p = 0; p < n; ++p) {
    if (v.parent_[p] != kNone) ++start[v.parent_[p]];
  }
  for (std::size_t i = 1; i <= n; ++i) start[i] += start[i - 1];
  v.children_ = BigArray<std::uint32_t>(start[n]);
  for (std::uint32_t p = n; p-- > 0;) {
    if (v.parent_[p] != kNone) v.children_[--start[v.parent_[p]]] = p;
  }
  return v;
}

void View::Prefetch(std::uint64_t id) const {
  if (!ids_.empty()) __builtin_prefetch(&ids_[Mix(id) & id_mask_]);
}

const View::Slot* View::FindID(std::uint64_t id) const {
  if (ids_.empty()) return nullptr;
  for (std::uint64_t h = Mix(id);; ++h) {
    const Slot& slot = ids_[h & id_mask_];
    if (slot.Pos1 == 0) return nullptr;
    if (slot.FileID == id) return &slot;
  }
}

std::uint32_t View::ByFileID(std::uint64_t id) const {
  const Slot* slot = FindID(id);
  return slot == nullptr ? kNone : slot->Pos1 - 1;
}

std::uint32_t View::ByKey(const Key& k) const {
  const Slot* slot = FindID(k.FileID);
  if (slot == nullptr) return kNone;
  if (slot->CrtimeSec == k.CrtimeSec) return slot->Pos1 - 1;
  if (keys_.empty()) return kNone;
  for (std::uint64_t h = HashKey(k);; ++h) {
    const Slot& s = keys_[h & key_mask_];
    if (s.Pos1 == 0) return kNone;
    if (s.FileID == k.FileID && s.CrtimeSec == k.CrtimeSec) return s.Pos1 - 1;
  }
}

std::span<const std::uint32_t> View::ChildrenOf(std::uint32_t pos) const {
  return children_.span().subspan(child_start_[pos],
                                  child_start_[pos + 1] - child_start_[pos]);
}

Summary View::Release() && {
  Summary out = std::move(s_);
  *this = View();
  return out;
}

const std::string& View::Path(std::uint32_t pos) const {
  if (auto it = paths_.find(pos); it != paths_.end()) return it->second;
  // Up to the nearest record whose path is known (or the top), then down
  // in one buffer, so a deep chain costs no recursion. Only the asked
  // path is kept: keeping every ancestor's path too would cost memory in
  // the square of the depth.
  std::vector<std::uint32_t> chain;
  std::string path;
  for (std::uint32_t p = pos; p != kNone; p = parent_[p]) {
    if (auto it = paths_.find(p); it != paths_.end()) {
      path = it->second;
      break;
    }
    chain.push_back(p);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (parent_[*it] == kNone) {
      path = s_.Root;
      continue;
    }
    if (path.ends_with('/')) path.pop_back();
    path.append("/").append(s_.Records[*it].Name);
  }
  return paths_.emplace(pos, std::move(path)).first->second;
}

}  // namespace brevane::growth
