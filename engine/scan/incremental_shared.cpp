// Shared objects of an incremental rescan. The copied folders hold
// references to hard links and clones that no listing met again; they are
// re-added here from the previous index so that the table places every
// object as a full scan would. Their references and keys are not written
// into the table's scratch files: the index writer reads them again from
// the previous index through the kept-position bit set and the map from
// base objects to table objects.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "scan/incremental.h"
#include "scan/supervise.h"

namespace brevane::scan {
namespace {

// Base references examined between two liveness stamps.
constexpr std::int64_t kReaddStampEvery = 65536;

bool bitSet(const std::vector<std::uint64_t>& bits, std::uint64_t p) {
  const std::uint64_t word = p / 64;
  return word < bits.size() && (bits[word] >> (p % 64) & 1) != 0;
}

// The reason of a FullScanNeeded, or the error's text.
std::string reasonOrText(const Error& err) {
  return FullScanReason(err).value_or(err.message());
}

}  // namespace

Status incState::readdRef(std::uint32_t o, std::int64_t pos, tree::NodeID n,
                          std::uint32_t links) {
  const bvx::IncRow& row = base->Inc.Rows[o];
  auto info = base->Index->SharedObject(o);
  if (!info) return Fail(BaseUnreadable(*base, BaseFile::Shared, info.error()));
  account::Known k;
  k.A = row.KeyA;
  k.B = row.KeyB;
  k.Kind = row.Kind;
  k.Alloc = info->Alloc;
  k.Logical = info->Logical;
  k.Private = row.Private;
  k.LinkCount = links;
  k.Approx = (row.Flags & 0x01) != 0;
  k.Partial = (row.Flags & 0x02) != 0;
  k.Ineligible = (row.Flags & 0x04) != 0;
  k.IncrementalNew = row.Kind == account::kClone && (row.Flags & 0x08) != 0;
  if (Status st = agg.shared->AddKnownExternal(k, n); !st) return st;
  const auto p = static_cast<std::uint64_t>(pos);
  if (keptRefs_.size() <= p / 64) keptRefs_.resize(p / 64 + 1, 0);
  keptRefs_[p / 64] |= std::uint64_t{1} << (p % 64);
  tableIDOf_[o] = agg.shared->LastID();
  ++externalRefs_;
  return {};
}

Status incState::readdShared() {
  const bvx::Index& idx = *base->Index;
  auto objects = idx.SharedLen();
  if (!objects) {
    return Fail(BaseUnreadable(*base, BaseFile::Shared, objects.error()));
  }
  if (*objects != base->Inc.Rows.size()) {
    return Fail(
        FullScanNeeded("the previous index's .bvi doesn't match its .bvs"));
  }
  tableIDOf_.assign(*objects, kNoReuse);
  keptRefs_.clear();
  externalRefs_ = 0;
  std::vector<recheck> rechecks;
  std::int64_t pos = 0;
  std::int64_t examined = 0;
  auto copiedNode = [&](bvx::NodeID b) -> tree::NodeID {
    return b < reusedFrom.size() ? reusedFrom[b] : kNoReuse;
  };

  auto eachObject = [&](std::uint32_t o,
                        std::span<const bvx::NodeID> refs) -> Status {
    const std::int64_t first = pos;
    pos += static_cast<std::int64_t>(refs.size());
    std::size_t copiedRefs = 0;
    for (bvx::NodeID b : refs) copiedRefs += copiedNode(b) != kNoReuse;
    if (copiedRefs == 0) return {};
    if (o >= base->Inc.Rows.size()) {
      return Fail(BaseUnreadable(
          *base, BaseFile::Sidecar,
          Error("bvi: no row for shared object " + std::to_string(o))));
    }
    const bvx::IncRow& row = base->Inc.Rows[o];
    std::optional<std::uint32_t> links;  // read once per object
    for (std::size_t k = 0; k < refs.size(); ++k) {
      if (++examined % kReaddStampEvery == 0) {
        stamp();
        if (Status c = agg.ctx->Err(); !c) return c;
      }
      const tree::NodeID n = copiedNode(refs[k]);
      if (n == kNoReuse) continue;
      const std::int64_t p = first + static_cast<std::int64_t>(k);
      if (row.Kind == account::kHardLink) {
        if (!links) {
          auto count = linkCount(row.KeyA, row.KeyB, n);
          if (!count) {
            if (FullScanReason(count.error())) return Fail(count.error());
            return Fail(FullScanNeeded(fmt::format(
                "a hard link's link count in {} couldn't be read: {}",
                pathOf(n), count.error().message())));
          }
          links = *count;
        }
        if (Status sized = sameSize(o, n); !sized) return sized;
        if (*links == 0) {
          return Fail(FullScanNeeded(fmt::format(
              "a hard link in {} is gone without an event", pathOf(n))));
        }
        if (*links == 1) {
          rechecks.push_back(recheck{n, o, true, p});
          continue;
        }
        if (Status r = readdRef(o, p, n, *links); !r) return r;
      } else if (row.Kind == account::kClone) {
        if (copiedRefs == 1) {
          // No listed folder met the clone: its other copies are gone
          // and the file may have stopped being one.
          auto met = agg.shared->RefCount(row.KeyA, row.KeyB, row.Kind);
          if (!met) return Fail(met.error());
          if (*met == 0) {
            rechecks.push_back(recheck{n, o, false, p});
            continue;
          }
        }
        auto info = idx.SharedObject(o);
        if (!info) {
          return Fail(BaseUnreadable(*base, BaseFile::Shared, info.error()));
        }
        if (Status r = readdRef(o, p, n, info->Links); !r) return r;
      } else {
        return Fail(
            BaseUnreadable(*base, BaseFile::Sidecar,
                           Error("bvi: kind " + std::to_string(row.Kind))));
      }
    }
    return {};
  };
  // The visitor's own errors come back as they are; any other is the
  // read of the .bvs failing.
  bool visitorFailed = false;
  Status st = idx.ForEachObjectRefs(
      [&](std::uint32_t o, std::span<const bvx::NodeID> refs) -> Status {
        Status done = eachObject(o, refs);
        if (!done) visitorFailed = true;
        return done;
      });
  if (!st && !visitorFailed) {
    return Fail(BaseUnreadable(*base, BaseFile::Shared, st.error()));
  }
  if (!st) return st;
  linkCounts_.clear();  // the rechecks list their folders afresh
  if (Status r = recheckFolders(rechecks); !r) return r;
  attachExternal();
  agg.stats.ReaddPath = "merged";
  return {};
}

void incState::attachExternal() {
  // The index writer reads the sources after the walk's state is gone, so
  // they hold what they need themselves.
  auto b = base;
  auto kept =
      std::make_shared<const std::vector<std::uint64_t>>(std::move(keptRefs_));
  auto ids =
      std::make_shared<const std::vector<std::uint32_t>>(std::move(tableIDOf_));
  auto reused = std::make_shared<const std::vector<tree::NodeID>>(reusedFrom);
  keptRefs_.clear();
  tableIDOf_.clear();

  account::RefSource refs = [b, kept, ids,
                             reused](const account::RefVisitor& visit) {
    std::uint64_t pos = 0;
    return b->Index->ForEachObjectRefs(
        [&](std::uint32_t o, std::span<const bvx::NodeID> nodes) -> Status {
          const std::uint64_t first = pos;
          pos += nodes.size();
          if (o >= ids->size() || (*ids)[o] == kNoReuse) return {};
          for (std::size_t k = 0; k < nodes.size(); ++k) {
            if (!bitSet(*kept, first + k)) continue;
            if (Status st = visit((*reused)[nodes[k]], (*ids)[o]); !st) {
              return st;
            }
          }
          return {};
        });
  };
  account::KeySource keys = [b, ids](const account::KeyVisitor& visit) {
    const std::vector<bvx::IncRow>& rows = b->Inc.Rows;
    for (std::size_t o = 0; o < rows.size() && o < ids->size(); ++o) {
      if ((*ids)[o] == kNoReuse) continue;
      const account::Key key{rows[o].KeyA, rows[o].KeyB};
      if (Status st = visit(key, rows[o].Kind, (*ids)[o]); !st) return st;
    }
    return Status{};
  };
  agg.shared->SetExternal(std::move(refs), std::move(keys), externalRefs_);
}

Status incState::checkNewObject(const account::Object& obj) {
  if (obj.Kind == account::kClone) return {};
  if (base->Inc.Lookup(account::kHardLink, obj.Key.A, obj.Key.B) >= 0) {
    return {};
  }
  if (obj.Refs >= obj.LinkCount) return {};
  // A new hard link whose other links lie in folders that were copied:
  // finding them would take listing everything.
  return Fail(FullScanNeeded(
      fmt::format("a new hard link in {} has links in folders not re-listed",
                  pathOf(obj.Owner.Dir))));
}

Result<std::string> incState::ownerName(const account::Object& obj) {
  const tree::NodeID owner = obj.Owner.Dir;
  auto cannot = [&](const Error& err) {
    return Fail(
        FullScanNeeded(fmt::format("couldn't name a shared file in {}: {}",
                                   pathOf(owner), reasonOrText(err))));
  };
  const bool clone = obj.Kind == account::kClone;
  const std::int64_t row = base->Inc.Lookup(
      clone ? account::kClone : account::kHardLink, obj.Key.A, obj.Key.B);
  if (row >= 0) {
    const bvx::Bytes name =
        base->Inc.OwnerName(static_cast<std::uint32_t>(row));
    const std::optional<bvx::NodeID> from = copiedFrom(owner);
    if (!name.empty() && from) {
      auto info = base->Index->SharedObject(static_cast<std::uint32_t>(row));
      if (!info) return cannot(info.error());
      if (info->Owner == *from) {
        return std::string(reinterpret_cast<const char*>(name.data()),
                           name.size());
      }
    }
  }

  ++agg.stats.OwnerLookups;
  std::optional<std::string> best;
  Status st = listBounded(owner, [&](const bridge::Record& e) -> Status {
    bool match;
    if (clone) {
      match = (e.Valid & bridge::kValidCloneID) != 0 && e.CloneID == obj.Key.A;
    } else {
      match = account::SharedKind(e) == account::kHardLink &&
              e.FileID == obj.Key.A && e.Crtime == obj.Key.B;
    }
    if (match && (!best || e.NameText() < *best)) best = e.NameText();
    return {};
  });
  if (!st) return cannot(st.error());
  if (!best) return cannot(Error("owner entry not found"));
  return std::move(*best);
}

}  // namespace brevane::scan
