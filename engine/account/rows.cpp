// Where rows live: memory slabs while the budget allows, the data file
// beyond, and a direct-mapped write-back cache in front of both.
#include <algorithm>
#include <cstring>

#include "account/table.h"

namespace brevane::account {

// Returns the cached row, loading it first if needed. The pointer holds only until another id that
// maps to the same slot is requested, and a caller that changes the row must set dirty.
Result<cacheRow*> Table::row(std::uint32_t id) {
  cacheRow& slot = slotFor(id);
  if (slot.id == id + 1) return &slot;
  // The slot's former row is stored first; if that fails, it stays in the slot unharmed.
  if (auto st = flushSlot(slot); !st) return std::unexpected(st.error());
  std::uint8_t buf[kRowBytes];
  std::size_t k = id / kSlabRows;
  if (k < mem_.size()) {
    slot.row = decodeRow(mem_[k].get() + (id % kSlabRows) * kRowBytes);
  } else {
    if (auto st = readDataRow(id, buf); !st) return std::unexpected(st.error());
    slot.row = decodeRow(buf);
  }
  slot.id = id + 1;
  slot.dirty = false;
  return &slot;
}

Status Table::flushSlot(cacheRow& slot) {
  if (slot.id == 0 || !slot.dirty) return {};
  std::uint32_t id = slot.id - 1;
  // Slabs are created when a row is first stored, so the slab number can be tested only after this
  // call.
  makeSlabs(id);
  std::size_t k = id / kSlabRows;
  if (k < mem_.size()) {
    encodeRow(slot.row, mem_[k].get() + (id % kSlabRows) * kRowBytes);
  } else {
    std::uint8_t buf[kRowBytes];
    encodeRow(slot.row, buf);
    if (auto st = writeDataRow(id, buf); !st) return st;
  }
  slot.dirty = false;
  return {};
}

void Table::makeSlabs(std::uint32_t id) {
  std::size_t k = id / kSlabRows;
  while (k >= mem_.size() && !memFull_) {
    HeapReading heap = opt_.Heap ? opt_.Heap() : HeapReading{};
    // Live does not yet count slabs made since the last collection, so memSinceGC_ adds them. With
    // Live 10, 2 added since, a slab of 1 and a budget of 12, the sum of 13 stops further slabs.
    if (heap.Collections != lastGC_) {
      memSinceGC_ = 0;
      lastGC_ = heap.Collections;
    }
    if (memBudget_ == 0 || heap.Live + memSinceGC_ + kSlabBytes > memBudget_) {
      // Once the budget is reached rows start going to the data file, and
      // a later slab would hide them: no more slabs, ever.
      memFull_ = true;
      break;
    }
    mem_.push_back(std::make_unique<std::uint8_t[]>(kSlabBytes));
    memSinceGC_ += kSlabBytes;
  }
}

Status Table::writeDataRow(std::uint32_t id, const std::uint8_t* encoded) {
  std::uint64_t rows = pending_.size() / kRowBytes;
  // A row that is still waiting is replaced in place, so pending_ holds one copy of it, the
  // newest.
  if (rows > 0 && id >= pendingFirst_ && id < pendingFirst_ + rows) {
    std::memcpy(pending_.data() + (id - pendingFirst_) * kRowBytes, encoded,
                kRowBytes);
    return {};
  }
  // pending_ is a single run of consecutive ids. With 10 to 12 waiting, 13 extends the run, while
  // 20 writes it out and starts a new one.
  if (rows == 0 || id != pendingFirst_ + rows || rows == kBatchRows) {
    if (auto st = flushPending(); !st) return st;
    pendingFirst_ = id;
  }
  pending_.insert(pending_.end(), encoded, encoded + kRowBytes);
  return {};
}

Status Table::flushPending() {
  if (pending_.empty()) return {};
  std::uint64_t rows = pending_.size() / kRowBytes;
  if (auto st = WriteAt(data_.fd(), pending_.data(), pending_.size(),
                        static_cast<std::uint64_t>(pendingFirst_) * kRowBytes);
      !st) {
    return st;  // the rows stay pending
  }
  std::uint64_t ahead = ahead_.size() / kRowBytes;
  // Rows read ahead that overlap the rows just written are out of date. Writing 10 to 12 drops a
  // read-ahead of 12 to 20.
  if (pendingFirst_ < aheadFirst_ + ahead &&
      aheadFirst_ < pendingFirst_ + rows) {
    ahead_.clear();
  }
  pending_.clear();
  return {};
}

Status Table::readDataRow(std::uint32_t id, std::uint8_t* encoded) {
  // Newest first: pending rows are not in the file yet.
  std::uint64_t pending = pending_.size() / kRowBytes;
  if (id >= pendingFirst_ && id < pendingFirst_ + pending) {
    std::memcpy(encoded, pending_.data() + (id - pendingFirst_) * kRowBytes,
                kRowBytes);
    return {};
  }
  std::uint64_t ahead = ahead_.size() / kRowBytes;
  if (id >= aheadFirst_ && id < aheadFirst_ + ahead) {
    std::memcpy(encoded, ahead_.data() + (id - aheadFirst_) * kRowBytes,
                kRowBytes);
    return {};
  }
  // A lone miss reads one row; a miss right after the previous one reads a batch. File reads of
  // row 5 and then 6 fetch the rows from 6 on.
  bool sequential = id == lastMiss_ + 1;
  lastMiss_ = id;
  std::uint64_t off = static_cast<std::uint64_t>(id) * kRowBytes;
  if (!sequential) return ReadAt(data_.fd(), encoded, kRowBytes, off);
  // Rows past the first may not be in the file yet: take what is there.
  std::size_t want =
      std::min<std::uint64_t>(kBatchRows, count_ - id) * kRowBytes;
  ahead_.resize(want);
  auto got = ReadSome(data_.fd(), ahead_.data(), want, off);
  if (!got) {
    // The buffer was already resized, and its contents must not be taken for rows.
    ahead_.clear();
    return std::unexpected(got.error());
  }
  // A short read can end inside a row, so only whole rows are kept: 200 bytes leave 176, two rows.
  ahead_.resize(*got - *got % kRowBytes);
  aheadFirst_ = id;
  if (ahead_.empty()) return Fail("account: read scratch file: unexpected end");
  std::memcpy(encoded, ahead_.data(), kRowBytes);
  return {};
}

// Moves the slabs to the data file, each row to the offset its id gives. Changed rows in the cache
// stay there and reach the file when they are flushed. The slabs are released only after every
// write has succeeded.
Status Table::SpillRows() {
  for (std::size_t k = 0; k < mem_.size(); ++k) {
    std::uint64_t first = static_cast<std::uint64_t>(k) * kSlabRows;
    if (count_ <= first) break;
    std::uint64_t rows = std::min<std::uint64_t>(count_ - first, kSlabRows);
    if (auto st = WriteAt(data_.fd(), mem_[k].get(), rows * kRowBytes,
                          k * kSlabBytes);
        !st) {
      return st;
    }
  }
  ahead_.clear();
  mem_.clear();
  mem_.shrink_to_fit();
  // row looks in the slabs first, so a new slab would hide the rows now in the file.
  memFull_ = true;
  return {};
}

Status Table::flush() {
  if (err_) return Fail(*err_);
  for (AppendFile* f : {&names_, &refs_, &keys_, &inodes_}) {
    if (auto st = f->Flush(); !st) return st;
  }
  for (cacheRow& slot : cache_) {
    if (auto st = flushSlot(slot); !st) return st;
  }
  // Has to come last, because flushing the cache can add rows to pending_.
  return flushPending();
}

}  // namespace brevane::account
