// Reading the table back after resolution: references and objects in key
// order, as the shared-objects file needs them.
#include <cstring>

#include "account/table.h"
#include "spool/record_sort.h"

namespace brevane::account {
namespace {

// Builds the value low byte first, so neither the host's byte order nor the alignment of p
// matters.
std::uint32_t SortedGet32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) |
         static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

Result<std::uint64_t> Table::References() {
  if (auto st = refs_.Flush(); !st) return std::unexpected(st.error());
  // A reference record is 8 bytes, folder id then object id, so the size alone gives the count.
  return refs_.Size() / 8 + extCount_;
}

Status Table::VisitRefs(const RefVisitor& visit) {
  // The stream reads through the descriptor and would miss references still in the buffer.
  if (auto st = refs_.Flush(); !st) return st;
  RecordStream in = RecordStream::FromFile(refs_.fd(), refs_.Size(), 8);
  for (;;) {
    auto rec = in.Next();
    if (!rec) return std::unexpected(rec.error());
    if (*rec == nullptr) break;
    if (auto st = visit(SortedGet32(*rec), SortedGet32(*rec + 4)); !st)
      return st;
  }
  if (extRefs_) return extRefs_(visit);
  return {};
}

Status Table::SortedObjects(const ObjectVisitor& visit) {
  // Both sort paths below read keys_ through its descriptor, so buffered key records have to be in
  // the file first.
  if (auto st = flush(); !st) return st;
  std::uint64_t size = keys_.Size();
  spool::File sortedFile;  // closed on every way out
  auto own = RecordStream::FromMemory({}, kKeyRecordBytes);
  if (size <= opt_.KeySortInMemory) {
    std::vector<std::uint8_t> all(static_cast<std::size_t>(size));
    if (auto st = ReadAt(keys_.fd(), all.data(), all.size(), 0); !st) {
      return st;
    }
    spool::SortRecords(all.data(), all.size() / kKeyRecordBytes,
                       kKeyRecordBytes, spool::CompareBytes(kKeyRecordBytes));
    own = RecordStream::FromMemory(std::move(all), kKeyRecordBytes);
  } else {
    auto sorted =
        spool::SortContext({}, keys_.fd(), dir_, kKeyRecordBytes, kSortBudget,
                           spool::CompareBytes(kKeyRecordBytes));
    if (!sorted) return std::unexpected(sorted.error());
    // The stream holds only the raw descriptor, so the file object must outlive the last Next.
    sortedFile = std::move(*sorted);
    own = RecordStream::FromFile(sortedFile.fd(), size, kKeyRecordBytes);
  }

  auto emit = [&](std::uint32_t id) -> Status {
    auto obj = Object(id);
    if (!obj) return std::unexpected(obj.error());
    return visit(*obj);
  };
  auto next = own.Next();
  if (!next) return std::unexpected(next.error());
  const std::uint8_t* cur = *next;

  if (extKeys_) {
    // The re-added objects of an incremental scan have no key records of
    // their own; merge the source's ordered keys into ours.
    auto st = extKeys_(
        [&](const Key& key, std::uint8_t kind, std::uint32_t id) -> Status {
          // An object with a key record of its own already comes from our stream; emitting it here
          // would visit it twice.
          if (id < keyWritten_.size() && keyWritten_[id]) return {};
          std::uint8_t ext[kKeyRecordBytes];
          keyRecord(key, kind, id, ext);
          // Both sides share one record layout, so memcmp orders them alike. With own keys 5 and 9
          // and external key 7, this emits 5, stops at 9, and 7 follows.
          while (cur != nullptr && std::memcmp(cur, ext, kKeyRecordBytes) < 0) {
            // The id is used before advancing, because Next may refill the buffer cur points into.
            if (auto e = emit(keyRecordID(cur)); !e) return e;
            auto n = own.Next();
            if (!n) return std::unexpected(n.error());
            cur = *n;
          }
          return emit(id);
        });
    if (!st) return st;
  }
  // Drains the own records that sort after the last external key, or all of them without an
  // external source.
  while (cur != nullptr) {
    if (auto st = emit(keyRecordID(cur)); !st) return st;
    auto n = own.Next();
    if (!n) return std::unexpected(n.error());
    cur = *n;
  }
  return {};
}

}  // namespace brevane::account
