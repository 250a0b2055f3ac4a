/*
 * Explains the change between two directory summaries by naming the directories behind it. Compare
 * indexes both summaries as Views, matches records by key in both directions, computes a delta for
 * each current record and then corrects the ancestors of moved directories. The reports on growth,
 * moves and deletions read the finished Comparison and do not change it. The culprit search walks
 * down the adjusted deltas from a directory and stops where growth no longer concentrates in
 * children. LedgerCulprits works on volume samples instead and names growth that the indexed total
 * leaves over. Base and Tree each keep a single View for lookups without a comparison.
 */
#include "growth/compare.h"

#include <algorithm>
#include <limits>

namespace brevane::growth {

namespace {

constexpr std::uint32_t kNone = View::kNone;
// The culprit descent stops going down here; real trees of directories of
// 16 MiB and more are nowhere near as deep, and a crafted one must not
// exhaust the stack.
constexpr int kMaxDescent = 2048;
// How far ahead of its use a loop of lookups asks for a table slot.
constexpr std::uint32_t kAhead = 16;

// 128 bits hold sums of many 64-bit deltas, and the products with 100 in the percentage tests,
// without overflow.
__extension__ typedef __int128 Wide;

// Sizes come from files: sums and differences wrap instead of overflowing.
std::int64_t Sub(std::uint64_t a, std::uint64_t b) {
  // Wrapping gives the signed difference: 3 - 5 wraps to 2^64 - 2, which reads as -2.
  return static_cast<std::int64_t>(a - b);
}
std::int64_t Add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                   static_cast<std::uint64_t>(b));
}
// Saturates instead of wrapping, so a huge wide sum keeps its sign when it is reported.
std::int64_t Clamp(Wide v) {
  constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
  constexpr Wide hi = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(std::clamp(v, lo, hi));
}

std::int64_t BaseSeconds(const Summary& base) {
  // Rounds down to whole seconds, also for times before 1970, to compare with CrtimeSec.
  return std::chrono::floor<std::chrono::seconds>(base.Created)
      .time_since_epoch()
      .count();
}

// The growth of r, whose key is base record q (kNone: none is).
Delta DeltaAgainst(const Record& r, std::uint32_t q, const View& base,
                   std::int64_t base_sec) {
  if (q != kNone) {
    const Record& b = base.summary().Records[q];
    return {Sub(r.Alloc, b.Alloc), false, r.Unsure || b.Unsure};
  }
  // Created after the base was taken, so its whole size is growth. A directory created in the same
  // second as the base does not pass this test and takes the approximate case below.
  if (r.CrtimeSec > base_sec) {
    return {static_cast<std::int64_t>(r.Alloc), false, r.Unsure};
  }
  // It existed at the time of the base but has no record there, so it is counted as if it had held
  // exactly kMinRecordedAlloc, and the delta is marked approximate.
  return {Sub(r.Alloc, kMinRecordedAlloc), true, r.Unsure};
}

// The now record kept its identity (base record q) but has another parent.
bool MovedRecord(const Record& now, std::uint32_t q, const View& base) {
  // Parents are compared by file id, since positions in the two summaries are unrelated. A Parent
  // of 0 means a record without a parent, which does not count as moved.
  return now.Parent != 0 && q != kNone &&
         base.summary().Records[q].Parent != now.Parent;
}

// Reused by every move: the old chain's file ids with their base records
// (kNone for a file id found nowhere), and the ids sorted for lookups.
struct MoveScratch {
  std::vector<std::uint64_t> old_chain;
  std::vector<std::uint32_t> old_pos;
  std::vector<std::uint64_t> old_sorted;
};

// Takes a moved directory's base size out of its new ancestors and gives
// it back to its old ones, up to their common ancestor.
//
// Both walks go by file ids. A record's file id names the record that
// View::Parent gives (which holds no circles), except for a file id found
// nowhere or a record naming itself; either ends a walk. So each walk
// steps along View::Parent, which costs no table lookup, and reads the
// file ids beside it.
void AdjustMove(const Comparison& c, std::uint32_t bq, const Record& moved,
                BigArray<Delta>& adj, MoveScratch& scratch) {
  const View& base = c.base();
  const View& now = c.now();
  const auto& brecs = base.summary().Records;
  const auto& nrecs = now.summary().Records;
  // Only the base size is shifted, so real growth stays with the new parents. A directory of 10 GB
  // that moves from A to B and is now 12 GB gives A -10 and B +12 at first; after the correction A
  // has 0 and B has +2.
  const std::uint64_t size = brecs[bq].Alloc;

  std::vector<std::uint64_t>& old_chain = scratch.old_chain;
  std::vector<std::uint32_t>& old_pos = scratch.old_pos;
  old_chain.clear();
  old_pos.clear();
  std::uint64_t id = brecs[bq].Parent;
  // The one table lookup of this walk; later steps follow View::Parent.
  std::uint32_t q = id == 0 ? kNone : base.ByFileID(id);
  while (id != 0 && old_chain.size() < kMaxMoveChain) {
    if (!old_chain.empty() && old_chain.back() == id) break;
    old_chain.push_back(id);
    old_pos.push_back(q);
    // The id is already in the chain although it has no record, so the second walk can still
    // recognise it as the common ancestor.
    if (q == kNone) break;
    id = brecs[q].Parent;
    q = base.Parent(q);
  }
  std::vector<std::uint64_t>& old_sorted = scratch.old_sorted;
  old_sorted.assign(old_chain.begin(), old_chain.end());
  std::ranges::sort(old_sorted);

  std::uint64_t common = 0;
  std::uint64_t last = 0;
  id = moved.Parent;
  q = id == 0 ? kNone : now.ByFileID(id);
  for (std::size_t steps = 0; id != 0 && steps < kMaxMoveChain; ++steps) {
    // Tested before the missing-record check, because the common ancestor may have no record. It
    // is not adjusted itself: the directory lies beneath it in both summaries.
    if (std::ranges::binary_search(old_sorted, id)) {
      common = id;
      break;
    }
    if (q == kNone || (steps > 0 && id == last)) break;
    adj[q].Bytes = Add(adj[q].Bytes, -static_cast<std::int64_t>(size));
    last = id;
    id = nrecs[q].Parent;
    q = now.Parent(q);
  }

  for (std::size_t i = 0; i < old_chain.size(); ++i) {
    // Without a common ancestor the whole old chain gets the size back.
    if (common != 0 && old_chain[i] == common) break;
    if (old_pos[i] == kNone) continue;
    // The deltas are indexed by current position, so an old ancestor that no longer exists has
    // none to correct and is passed over.
    std::uint32_t p = c.NowOf(old_pos[i]);
    if (p != kNone) {
      adj[p].Bytes = Add(adj[p].Bytes, static_cast<std::int64_t>(size));
    }
  }
}

// The descent that finds where growth concentrates.
class Collector {
 public:
  Collector(const Comparison& c, std::int64_t min) : c_(c), m_(min) {}

  struct Parts {
    std::vector<std::uint32_t> kids;  // by adjusted delta, largest first
    // Growth that no recorded child accounts for, with vanished children's sizes added back.
    Wide own = 0;
    // Positive growth only, so shrinking children do not hide growing ones.
    Wide gross = 0;
    std::int64_t growing = 0;  // children with a positive delta
  };

  Parts PartsOf(std::uint32_t p) const {
    const View& now = c_.now();
    const View& base = c_.base();
    const auto& adj = c_.adjusted();
    Parts out;
    auto kids = now.ChildrenOf(p);
    out.kids.assign(kids.begin(), kids.end());
    std::ranges::stable_sort(out.kids, std::greater<>(),
                             [&](std::uint32_t q) { return adj[q].Bytes; });
    // Starts from the directory's own delta and takes every child's off. With children at +8 and
    // -6 and a delta of +2, own is 0 and gross is 8.
    Wide own = adj[p].Bytes;
    Wide positive = 0;
    for (std::uint32_t q : out.kids) {
      own -= adj[q].Bytes;
      if (adj[q].Bytes > 0) {
        positive += adj[q].Bytes;
        ++out.growing;
      }
    }
    // A vanished child's loss is not held against its parent.
    std::uint32_t bp = base.ByFileID(now.summary().Records[p].FileID);
    if (bp != kNone) {
      // With a delta of +2 GB and a vanished child of 5 GB, own becomes 7 GB. A child that merely
      // moved away still has a current record and is skipped, as AdjustMove has already given its
      // size back.
      for (std::uint32_t bq : base.ChildrenOf(bp)) {
        if (c_.NowOf(bq) == kNone) own += base.summary().Records[bq].Alloc;
      }
    }
    out.own = own;
    out.gross = std::max<Wide>(own, 0) + positive;
    return out;
  }

  struct Found {
    std::vector<Culprit> list;
    // How much of the directory's growth the list covers; the caller uses it to find what is left
    // unexplained.
    std::int64_t explained = 0;
  };

  Found Collect(std::uint32_t p, int depth) const {
    const View& now = c_.now();
    const auto& adj = c_.adjusted();
    const std::int64_t d = adj[p].Bytes;
    Parts parts = PartsOf(p);
    const Wide g = parts.gross;
    // The test is on gross, not on the net delta: a directory whose net change is small may still
    // hold a child that grew a lot.
    if (g < m_) return {};

    Found found;
    bool dominant = false;
    if (depth < kMaxDescent) {
      // The children are sorted, so the first is the largest. At 70 percent of gross or more, such
      // as 7 of 10 GB, the search follows that child alone.
      if (!parts.kids.empty() &&
          Wide(adj[parts.kids[0]].Bytes) * 100 >= g * 70) {
        dominant = true;
        found = Collect(parts.kids[0], depth + 1);
      } else {
        std::vector<std::uint32_t> big;
        Wide sum = 0;
        for (std::uint32_t q : parts.kids) {
          if (adj[q].Bytes >= m_) {
            big.push_back(q);
            sum += adj[q].Bytes;
          }
        }
        // Several large children are followed only if together they reach 70 percent. With gross
        // at 10 GB, children of 4 and 3.5 GB qualify; 4 and 2 GB do not.
        if (!big.empty() && sum * 100 >= g * 70) {
          for (std::uint32_t q : big) {
            Found sub = Collect(q, depth + 1);
            found.explained = Add(found.explained, sub.explained);
            for (Culprit& cu : sub.list) found.list.push_back(std::move(cu));
          }
        }
      }
    }

    // Paths are built only for culprits that are kept: a deep descent
    // would otherwise build the path of every level it passes.
    auto make_self = [&] {
      Culprit self;
      self.Kind = "dir";
      self.Path = now.Path(p);
      self.Delta = d;
      self.Approx = adj[p].Approx;
      self.Unsure = adj[p].Unsure;
      return self;
    };

    if (!found.list.empty()) {
      const Wide unexplained = Wide(d) - found.explained;
      // The directory is named beside its descendants when they leave 30 percent or more of its
      // delta open. With a delta of 10 GB and 6 explained, it goes first with 4 GB unexplained;
      // with 8 explained it is left out.
      if (d >= m_ && unexplained * 100 >= Wide(d) * 30) {
        Culprit self = make_self();
        self.Unexplained = Clamp(unexplained);
        found.list.insert(found.list.begin(), std::move(self));
        // The directory now stands for its whole delta, so its parent must not count the rest as
        // unexplained again.
        found.explained = d;
      }
      return found;
    }
    // Nothing below was named, so the directory must qualify by its net delta; a large gross
    // cancelled by shrinkage is not enough.
    if (d < m_) return {};
    Culprit self = make_self();
    // A dominant child can come back empty: with a minimum of 1 GB, gross 1.2 and a child of 0.9,
    // the child is too small to name. The parent is then named without being called spread.
    if (!dominant && parts.own * 100 < g * 70 && parts.growing > 1) {
      self.Spread = true;
      self.Children = parts.growing;
      const std::size_t top =
          std::min<std::size_t>(static_cast<std::size_t>(parts.growing), 3);
      // Children are sorted largest first, so the first parts.growing of them are the ones with
      // positive deltas.
      for (std::size_t i = 0; i < top; ++i) {
        std::uint32_t q = parts.kids[i];
        self.TopChildren.push_back(
            {now.Path(q), adj[q].Bytes, adj[q].Approx, adj[q].Unsure});
      }
    }
    Found out;
    out.list.push_back(std::move(self));
    out.explained = d;
    return out;
  }

 private:
  const Comparison& c_;
  std::int64_t m_;
};

std::vector<Culprit> CulpritsAt(const Comparison& c, std::uint32_t pos,
                                std::int64_t total) {
  if (pos == kNone) return {};
  // No total given: the positive growth at this directory serves as the total. PartsOf does not
  // use the minimum, so 0 will do here.
  if (total <= 0) total = Clamp(Collector(c, 0).PartsOf(pos).gross);
  Collector collector(c, MinCulprit(total));
  // The search can name parents together with their descendants; Select then applies the minimum
  // once more, sorts and caps the list.
  return Select(collector.Collect(pos, 0).list, total);
}

}  // namespace

Result<Comparison> Compare(Summary base, Summary now) {
  Comparison c;
  auto bv = View::Make(std::move(base));
  if (!bv) return std::unexpected(bv.error());
  auto nv = View::Make(std::move(now));
  if (!nv) return std::unexpected(nv.error());
  // The views go to their final place before references to their records are taken below.
  c.base_ = std::move(*bv);
  c.now_ = std::move(*nv);

  const auto& nrecs = c.now_.summary().Records;
  const auto& brecs = c.base_.summary().Records;
  const std::uint32_t n = c.now_.size();
  const std::uint32_t m = c.base_.size();
  c.in_base_ = BigArray<std::uint32_t>(n);
  // Lookups jump around the table, so the slot needed 16 records later is requested now. The bound
  // keeps the look-ahead inside the records.
  for (std::uint32_t p = 0; p < n; ++p) {
    if (p + kAhead < n) c.base_.Prefetch(nrecs[p + kAhead].FileID);
    // The key holds the creation time as well as the file id, so a reused id does not match the
    // old directory.
    c.in_base_[p] = c.base_.ByKey(nrecs[p].key());
  }
  c.in_now_ = BigArray<std::uint32_t>(m);
  for (std::uint32_t q = 0; q < m; ++q) {
    if (q + kAhead < m) c.now_.Prefetch(brecs[q + kAhead].FileID);
    c.in_now_[q] = c.now_.ByKey(brecs[q].key());
  }

  const std::int64_t base_sec = BaseSeconds(c.base_.summary());
  c.adjusted_ = BigArray<Delta>(n);
  for (std::uint32_t p = 0; p < n; ++p) {
    c.adjusted_[p] = DeltaAgainst(nrecs[p], c.in_base_[p], c.base_, base_sec);
  }
  MoveScratch scratch;
  // A separate pass after all deltas are set: AdjustMove changes other records' deltas, which the
  // loop above would overwrite. It also needs in_now_ to be filled.
  for (std::uint32_t p = 0; p < n; ++p) {
    if (MovedRecord(nrecs[p], c.in_base_[p], c.base_)) {
      AdjustMove(c, c.in_base_[p], nrecs[p], c.adjusted_, scratch);
    }
  }
  return c;
}

std::pair<Summary, Summary> Comparison::Release() && {
  // The index arrays are freed first, then the summaries are moved out, which uses up the
  // comparison.
  adjusted_ = {};
  in_base_ = {};
  in_now_ = {};
  return {std::move(base_).Release(), std::move(now_).Release()};
}

Delta RootDelta(const Comparison& c) {
  std::uint32_t r = c.now().Root();
  if (r == kNone) return {};
  // Computed afresh from the two records, so it carries no move corrections.
  return DeltaAgainst(c.now().summary().Records[r], c.BaseOf(r), c.base(),
                      BaseSeconds(c.base().summary()));
}

std::vector<Culprit> Moves(const Comparison& c) {
  std::vector<Culprit> out;
  const auto& nrecs = c.now().summary().Records;
  for (std::uint32_t p = 0; p < nrecs.size(); ++p) {
    const std::uint32_t q = c.BaseOf(p);
    // Directories inside a moved one keep their parent's id and are not listed separately.
    if (!MovedRecord(nrecs[p], q, c.base())) continue;
    const Record& b = c.base().summary().Records[q];
    // The limit applies to the base size, the amount that moved; later growth does not count
    // towards it.
    if (b.Alloc < static_cast<std::uint64_t>(kMinCulprit)) continue;
    Culprit m;
    m.Kind = "moved";
    m.Path = c.now().Path(p);
    m.From = c.base().Path(q);
    m.Size = b.Alloc;
    out.push_back(std::move(m));
  }
  std::ranges::stable_sort(out, std::greater<>(), &Culprit::Size);
  return out;
}

std::vector<Culprit> Culprits(const Comparison& c) {
  // A total of 0 makes CulpritsAt derive it, and an empty summary gives an empty list.
  return CulpritsAt(c, c.now().Root(), 0);
}

std::vector<Culprit> CulpritsUnder(const Comparison& c,
                                   const std::string& path) {
  const View& now = c.now();
  std::string_view last = path;
  if (auto slash = last.rfind('/'); slash != std::string_view::npos) {
    last.remove_prefix(slash + 1);
  }
  // Walks all records and builds a path only for possible matches; the first match is used, and an
  // unknown path gives an empty list.
  for (std::uint32_t p = 0; p < now.size(); ++p) {
    const Record& r = now.summary().Records[p];
    // Only a record named like the path's last element (or a top record,
    // named by its whole path) can have that path.
    if (now.Parent(p) != kNone && r.Name != last) continue;
    if (now.Path(p) == path) return CulpritsAt(c, p, 0);
  }
  return {};
}

std::vector<Culprit> Deleted(const Comparison& c) {
  const View& base = c.base();
  const View& now = c.now();
  const auto& brecs = base.summary().Records;
  std::vector<Culprit> out;
  for (std::uint32_t q = 0; q < brecs.size(); ++q) {
    if (c.NowOf(q) != kNone) continue;
    std::uint32_t parent = base.Parent(q);
    // Only the topmost vanished directory is reported: if /a and /a/b are both gone, /a stands for
    // both.
    if (parent != kNone && c.NowOf(parent) == kNone) continue;

    Culprit d;
    d.Kind = "deleted";
    d.Path = base.Path(q);
    d.Delta = -static_cast<std::int64_t>(brecs[q].Alloc);
    d.Approx = true;
    d.Unsure = brecs[q].Unsure;

    // What of it lives elsewhere now: descendants that still exist, found
    // in the order a depth-first walk meets them.
    std::uint64_t moved_out = 0;
    std::uint32_t best = kNone;
    std::uint64_t best_size = 0;
    std::vector<std::uint32_t> stack;
    auto push_children = [&](std::uint32_t x) {
      auto kids = base.ChildrenOf(x);
      // Pushed in reverse, so the first child is popped first.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        stack.push_back(*it);
      }
    };
    push_children(q);
    while (!stack.empty()) {
      std::uint32_t x = stack.back();
      stack.pop_back();
      std::uint32_t p = c.NowOf(x);
      if (p == kNone) {
        push_children(x);
        continue;
      }
      // Counts a survivor's whole base size and does not go below it, so nested survivors are not
      // counted twice.
      moved_out += brecs[x].Alloc;
      // The strict comparison keeps the first one met among equal sizes.
      if (best == kNone || brecs[x].Alloc > best_size) {
        best = p;
        best_size = brecs[x].Alloc;
      }
    }
    if (moved_out != 0) {
      d.MovedOut = moved_out;
      d.MovedTo = now.Path(best);
      const std::uint64_t alloc = brecs[q].Alloc;
      // With 10 GB gone and 4 GB of it living elsewhere, the delta is 4 - 10 = -6 GB. The minimum
      // keeps the delta from turning positive when the survivors add up to more than the
      // directory.
      d.Delta = Sub(std::min(alloc, moved_out), alloc);
      if (moved_out + kMinRecordedAlloc >= alloc) d.Kind = "moved_out";
    }
    out.push_back(std::move(d));
  }
  // Ascending order puts the largest loss first.
  std::ranges::stable_sort(out, {}, &Culprit::Delta);
  return out;
}

std::unordered_map<Key, Delta, KeyHash> AdjustedByKey(const Comparison& c) {
  std::unordered_map<Key, Delta, KeyHash> out;
  const auto& nrecs = c.now().summary().Records;
  out.reserve(nrecs.size());
  for (std::size_t p = 0; p < nrecs.size(); ++p) {
    // If two records share a key, the later one's delta remains.
    out[nrecs[p].key()] = c.adjusted()[p];
  }
  return out;
}

std::int64_t MinCulprit(std::int64_t total) {
  // Five percent of the total, but at least kMinCulprit.
  return std::max(kMinCulprit, total / 20);
}

std::vector<Culprit> Select(std::vector<Culprit> culprits, std::int64_t total) {
  const std::int64_t m = MinCulprit(total);
  std::erase_if(culprits, [&](const Culprit& c) { return c.Delta < m; });
  std::ranges::stable_sort(culprits, std::greater<>(), &Culprit::Delta);
  // Cut after sorting, so the largest stay.
  if (culprits.size() > kMaxCulprits) culprits.resize(kMaxCulprits);
  return culprits;
}

std::vector<Culprit> LedgerCulprits(const VolumeSample& from,
                                    const VolumeSample& to,
                                    std::int64_t indexed, bool swap_inside,
                                    bool partial, double coverage) {
  std::vector<Culprit> out;
  std::int64_t swap = 0;
  // When swap is inside the indexed data, swap stays 0 and is not subtracted a second time below.
  if (!swap_inside && from.SwapUsed != kUnknownField &&
      to.SwapUsed != kUnknownField) {
    swap = Sub(to.SwapUsed, from.SwapUsed);
    if (swap > 0) {
      Culprit c;
      c.Kind = "swap";
      c.Delta = swap;
      out.push_back(std::move(c));
    }
  }
  if (from.CapacityInUse != kUnknownField &&
      to.CapacityInUse != kUnknownField) {
    const Wide u =
        Wide(Sub(to.CapacityInUse, from.CapacityInUse)) - indexed - swap;
    if (u > 0) {
      Culprit c;
      c.Kind = "unaccounted";
      c.Delta = Clamp(u);
      c.Scope = "indexed";
      if (from.Snapshots != kUnknownField && to.Snapshots != kUnknownField &&
          to.Snapshots > from.Snapshots) {
        c.SnapshotsAdded =
            static_cast<std::int64_t>(to.Snapshots - from.Snapshots);
      }
      // A partial comparison does not blame snapshots, even if some were added; otherwise that
      // takes new snapshots and a coverage of at least 0.9.
      if (partial) {
        c.Scope = "compared";
      } else if (c.SnapshotsAdded > 0 && coverage >= 0.9) {
        c.Kind = "snapshots";
      }
      out.push_back(std::move(c));
    }
  }
  std::ranges::stable_sort(out, std::greater<>(), &Culprit::Delta);
  return out;
}

Result<Base> Base::Make(Summary s) {
  auto v = View::Make(std::move(s));
  if (!v) return std::unexpected(v.error());
  Base b;
  b.view_ = std::move(*v);
  return b;
}

Result<Base> NewBase(Summary s) { return Base::Make(std::move(s)); }

Base::Lookup Base::DeltaOf(std::uint64_t file_id, std::int64_t crtime_sec,
                           std::uint64_t alloc, bool unsure) const {
  const std::int64_t base_sec = BaseSeconds(view_.summary());
  const std::uint32_t q = view_.ByKey({file_id, crtime_sec});
  // Too small to have been recorded and not new, so the base says nothing about it. The
  // approximate case would give a misleading negative delta, so the empty Lookup is returned.
  if (q == kNone && crtime_sec <= base_sec && alloc < kMinRecordedAlloc) {
    return {};
  }
  // A stand-alone record, so that DeltaAgainst applies the same rules as in Compare.
  Record r;
  r.FileID = file_id;
  r.CrtimeSec = crtime_sec;
  r.Alloc = alloc;
  r.Unsure = unsure;
  return {DeltaAgainst(r, q, view_, base_sec), true};
}

Result<Tree> Tree::Make(Summary s) {
  auto v = View::Make(std::move(s));
  if (!v) return std::unexpected(v.error());
  Tree t;
  t.view_ = std::move(*v);
  return t;
}

Result<Tree> NewTree(Summary s) { return Tree::Make(std::move(s)); }

std::int64_t Tree::Root() const {
  // Positions are 32-bit, so each fits in the signed result and -1 is free to mean an empty tree.
  return view_.Root() == kNone ? -1 : static_cast<std::int64_t>(view_.Root());
}

std::vector<std::uint32_t> Tree::ChildIndexes(std::uint32_t pos) const {
  auto kids = view_.ChildrenOf(pos);
  // A copy, so the caller's list does not depend on the tree's lifetime.
  return {kids.begin(), kids.end()};
}

}  // namespace brevane::growth
