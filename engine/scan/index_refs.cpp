/*
 * Groups the references from folders to shared objects and hands them to the .bvs writer in
 * ascending (folder, object) order. The in-memory path walks the table three times, to count, to
 * fill the folders' runs and to fill the objects' runs, so the references must stay the same
 * throughout. The spilled path walks it once into a file and lets the sort do the grouping. Both
 * need the tree's scratch values to hold the index ids already.
 */
#include "scan/index_refs.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "files/temp_file.h"
#include "scan/writemark.h"
#include "spool/file.h"
#include "spool/sort.h"

namespace brevane::scan {
namespace {

// Big-endian, so that byte order of a record is (folder, object) order.
void StoreBE32(std::uint8_t* p, std::uint32_t v) {
  // 0x100 is stored as 00 00 01 00 and 0xFF as 00 00 00 FF, so comparing bytes puts 0xFF first, as
  // the numbers do.
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}
std::uint32_t LoadBE32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
         (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

Error UnknownObject() { return Error("scan: reference to an unknown object"); }
Error RefsChanged() {
  return Error("scan: references changed while the index was written");
}

// Turns the count of i held at [i + 1] into the start offset of i at [i]
// (a running sum); the last slot ends up holding the total.
void PrefixSums(std::vector<std::uint32_t>& v) {
  // {0, 2, 0, 3} becomes {0, 2, 2, 5}: the first run is 0 to 2, the second is empty, the third is
  // 2 to 5, and 5 is the total.
  std::uint32_t sum = 0;
  for (std::uint32_t& x : v) {
    sum += x;
    x = sum;
  }
}

// The per-object lists: every reference's folder index id placed in its
// object's run, each run ascending.
Status objectRefs(account::Table& table, const tree::Tree& t,
                  std::span<const std::uint32_t> object_numbers,
                  std::vector<std::uint32_t> starts, std::uint64_t total,
                  bvx::SharedWriter& w) {
  std::vector<bvx::NodeID> list(total);
  // next moves as the runs fill, while starts stays as it was to give each run's end.
  std::vector<std::uint32_t> next = starts;
  auto st = table.VisitRefs([&](tree::NodeID dir, std::uint32_t id) -> Status {
    const std::uint32_t obj = object_numbers[id];
    // A reference more than was counted would land in the next object's run. One too few would
    // leave a zero that reads as folder 0, so the loop below checks that each run is full.
    if (next[obj] >= starts[obj + 1]) return Fail(RefsChanged());
    list[next[obj]++] = t.Scratch(dir);
    return {};
  });
  if (!st) return st;
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    if (next[k] != starts[k + 1]) return Fail(RefsChanged());
    std::sort(list.begin() + starts[k], list.begin() + starts[k + 1]);
  }
  return w.SetObjectRefs(std::move(list));
}

}  // namespace

const char* refsPath(std::uint64_t refs, std::uint64_t threshold) {
  // A count equal to the threshold still stays in memory.
  return refs > threshold ? "spill" : "memory";
}

Status addRefs(account::Table& table, const tree::Tree& t,
               std::span<const std::uint32_t> object_numbers,
               bvx::SharedWriter& w) {
  // Tells the writer that the per-object lists come later, through SetObjectRefs at the end of
  // objectRefs. The spilled path doesn't call it.
  w.DeferObjectRefs();
  const std::size_t nodes = t.Len();
  // Counts at [i + 1] of both, then start offsets at [i]; the last slot
  // ends up holding the total.
  std::vector<std::uint32_t> by_node(nodes + 1, 0);
  std::vector<std::uint32_t> by_object(object_numbers.size() + 1, 0);
  std::uint64_t total = 0;
  auto st = table.VisitRefs([&](tree::NodeID dir, std::uint32_t id) -> Status {
    if (id >= object_numbers.size() || dir >= nodes) {
      return Fail(UnknownObject());
    }
    // The offsets are 32 bits wide, so the total has to fit in them or the running sums would
    // wrap.
    if (++total > 0xFFFFFFFFu) return Fail("scan: too many references");
    ++by_node[t.Scratch(dir) + 1];
    ++by_object[object_numbers[id] + 1];
    return {};
  });
  if (!st) return st;
  PrefixSums(by_node);
  PrefixSums(by_object);

  {
    // One u32 per reference, freed at the end of this block, before objectRefs allocates a list of
    // the same length.
    std::vector<std::uint32_t> slots(total);
    std::vector<std::uint32_t> next = by_node;
    st = table.VisitRefs([&](tree::NodeID dir, std::uint32_t id) -> Status {
      if (id >= object_numbers.size() || dir >= nodes) {
        return Fail(UnknownObject());
      }
      const std::uint32_t node = t.Scratch(dir);
      if (next[node] >= by_node[node + 1]) return Fail(RefsChanged());
      slots[next[node]++] = object_numbers[id];
      return {};
    });
    if (!st) return st;
    for (std::size_t node = 0; node < nodes; ++node) {
      const auto begin = slots.begin() + by_node[node];
      const auto end = slots.begin() + by_node[node + 1];
      if (next[node] != by_node[node + 1]) return Fail(RefsChanged());
      // The table gives references in the order they were met, so each folder's run is sorted
      // before it is streamed. A folder without references has an empty run and adds nothing.
      std::sort(begin, end);
      for (auto it = begin; it != end; ++it) {
        if (auto s = w.AddRef(static_cast<bvx::NodeID>(node), *it); !s) {
          return s;
        }
      }
    }
  }
  return objectRefs(table, t, object_numbers, std::move(by_object), total, w);
}

Status addRefsSpilled(account::Table& table, const tree::Tree& t,
                      std::span<const std::uint32_t> object_numbers,
                      const std::string& spill_dir, bvx::SharedWriter& w) {
  auto pairs = spool::Temp(spill_dir);
  if (!pairs) return std::unexpected(pairs.error());
  std::string buf;
  buf.reserve(kRefsSpoolBuffer);
  auto flush = [&]() -> Status {
    auto s = files::WriteFd(pairs->fd(), buf.data(), buf.size());
    buf.clear();
    return s;
  };
  const std::size_t nodes = t.Len();
  auto st = table.VisitRefs([&](tree::NodeID dir, std::uint32_t id) -> Status {
    if (id >= object_numbers.size() || dir >= nodes) {
      return Fail(UnknownObject());
    }
    std::uint8_t rec[8];
    StoreBE32(rec, t.Scratch(dir));
    StoreBE32(rec + 4, object_numbers[id]);
    buf.append(reinterpret_cast<const char*>(rec), 8);
    // Flushes once another record would no longer fit. 64 KiB is a multiple of 8, so the buffer
    // fills exactly and never outgrows its reservation.
    if (buf.size() + 8 > kRefsSpoolBuffer) return flush();
    return {};
  });
  if (!st) return st;
  // Writes out the last, partly filled buffer; without it the sort would miss those references.
  if (auto s = flush(); !s) return s;
  MarkWrites("refs-spool");

  // Comparing all 8 bytes orders by folder first and by object within a folder.
  auto sorted = spool::SortContext({}, pairs->fd(), spill_dir, 8,
                                   kRefsSortBudget, spool::CompareBytes(8));
  if (!sorted) return std::unexpected(sorted.error());
  (void)pairs->Close();
  MarkWrites("refs-sort");

  std::vector<std::uint8_t> in(kRefsSpoolBuffer);
  std::uint64_t offset = 0;
  for (;;) {
    const ssize_t n =
        ::pread(sorted->fd(), in.data(), in.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return FailErrno(errno, "scan: read sorted references");
    }
    if (n == 0) break;
    // A read may end inside a record. Of 20 bytes, 16 are used and the offset moves by 16, so the
    // next read starts with the cut record. Fewer than 8 bytes mean the file ends in the middle of
    // one.
    const std::size_t whole = static_cast<std::size_t>(n) / 8 * 8;
    if (whole == 0) return Fail("scan: truncated reference record");
    for (std::size_t i = 0; i < whole; i += 8) {
      auto s = w.AddRef(LoadBE32(in.data() + i), LoadBE32(in.data() + i + 4));
      if (!s) return s;
    }
    offset += whole;
  }
  return {};
}

bvx::IncRow incRow(const account::Object& o) {
  bvx::IncRow r;
  r.KeyA = o.Key.A;
  r.KeyB = o.Key.B;
  r.Private = o.Private;
  r.Kind = o.Kind;
  // Bit 0x01 means the same for both kinds of row; 0x04 and 0x08 are set for clones alone and 0x02
  // for the others alone. A flag that doesn't belong to the object's kind is dropped.
  if (o.Kind == account::kClone) {
    if (o.Flags & account::kFlagApprox) r.Flags |= 0x01;
    if (o.Flags & account::kFlagIneligible) r.Flags |= 0x04;
    if (o.Flags & account::kFlagIncrementalNew) r.Flags |= 0x08;
  } else {
    if (o.Flags & account::kFlagApprox) r.Flags |= 0x01;
    if (o.Flags & account::kFlagPartial) r.Flags |= 0x02;
  }
  return r;
}

}  // namespace brevane::scan
