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

  // Open addressing at most half full; slots hold position + 1. A repeated
  // key or file id keeps the last record.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, n * 2));
  v.mask_ = slots - 1;
  v.key_table_.assign(slots, 0);
  v.id_table_.assign(slots, 0);
  for (std::uint32_t p = 0; p < n; ++p) {
    const Record& r = recs[p];
    for (std::uint64_t h = HashKey(r.key());; ++h) {
      std::uint32_t& slot = v.key_table_[h & v.mask_];
      if (slot == 0 || recs[slot - 1].key() == r.key()) {
        slot = p + 1;
        break;
      }
    }
    for (std::uint64_t h = Mix(r.FileID);; ++h) {
      std::uint32_t& slot = v.id_table_[h & v.mask_];
      if (slot == 0 || recs[slot - 1].FileID == r.FileID) {
        slot = p + 1;
        break;
      }
    }
    if (r.Parent == 0) v.root_ = p;
  }

  v.parent_.resize(n, kNone);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (recs[p].Parent == 0) continue;
    std::uint32_t q = v.ByFileID(recs[p].Parent);
    if (q != p) v.parent_[p] = q;
  }

  // Every walk up must end: follow each chain once, marking records in
  // progress; meeting one of them again is a circle.
  {
    enum : std::uint8_t { kUnseen, kOnPath, kDone };
    std::vector<std::uint8_t> state(n, kUnseen);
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

  v.child_start_.assign(n + 1, 0);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (v.parent_[p] != kNone) ++v.child_start_[v.parent_[p] + 1];
  }
  for (std::size_t i = 1; i <= n; ++i) {
    v.child_start_[i] += v.child_start_[i - 1];
  }
  v.children_.resize(v.child_start_[n]);
  std::vector<std::uint32_t> fill(v.child_start_.begin(),
                                  v.child_start_.end() - 1);
  for (std::uint32_t p = 0; p < n; ++p) {
    if (v.parent_[p] != kNone) v.children_[fill[v.parent_[p]]++] = p;
  }
  v.paths_.resize(n);
  v.have_path_.assign(n, false);
  return v;
}

std::uint32_t View::ByKey(const Key& k) const {
  if (key_table_.empty()) return kNone;
  for (std::uint64_t h = HashKey(k);; ++h) {
    std::uint32_t slot = key_table_[h & mask_];
    if (slot == 0) return kNone;
    if (s_.Records[slot - 1].key() == k) return slot - 1;
  }
}

std::uint32_t View::ByFileID(std::uint64_t id) const {
  if (id_table_.empty()) return kNone;
  for (std::uint64_t h = Mix(id);; ++h) {
    std::uint32_t slot = id_table_[h & mask_];
    if (slot == 0) return kNone;
    if (s_.Records[slot - 1].FileID == id) return slot - 1;
  }
}

std::span<const std::uint32_t> View::ChildrenOf(std::uint32_t pos) const {
  return std::span<const std::uint32_t>(children_).subspan(
      child_start_[pos], child_start_[pos + 1] - child_start_[pos]);
}

Summary View::Release() && {
  Summary out = std::move(s_);
  *this = View();
  return out;
}

const std::string& View::Path(std::uint32_t pos) const {
  if (have_path_[pos]) return paths_[pos];
  // Up to the nearest record whose path is known (or the top), then down,
  // so a deep chain costs no recursion.
  std::vector<std::uint32_t> chain;
  std::uint32_t p = pos;
  while (p != kNone && !have_path_[p]) {
    chain.push_back(p);
    p = parent_[p];
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const std::uint32_t q = *it;
    const std::uint32_t up = parent_[q];
    if (up == kNone) {
      paths_[q] = s_.Root;
    } else {
      std::string_view base = paths_[up];
      if (base.ends_with('/')) base.remove_suffix(1);
      std::string path;
      path.reserve(base.size() + 1 + s_.Records[q].Name.size());
      path.append(base).append("/").append(s_.Records[q].Name);
      paths_[q] = std::move(path);
    }
    have_path_[q] = true;
  }
  return paths_[pos];
}

}  // namespace brevane::growth
