// The shared objects' side of writing an index: references from folders
// to objects streamed into the .bvs in the orders it needs, and the
// incremental sidecar's row of each object.
//
// The table hands references out as (tree node of the folder, table
// object id) pairs in the order they were met. The .bvs wants them grouped
// by folder in ascending index id and, within a folder, by ascending
// object number, and also grouped by object. Up to kRefsSpillThreshold
// references this is a counting sort in memory (one u32 per reference,
// per node and per object); above it the pairs go through the external
// sort in 8-byte records and the shared-objects writer builds the
// per-object groups itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "account/object.h"
#include "account/table.h"
#include "bvx/inc.h"
#include "bvx/shared_writer.h"
#include "errors/error.h"
#include "scan/index_input.h"
#include "tree/tree.h"

namespace brevane::scan {

// Buffers and budget of the spilled path.
inline constexpr std::size_t kRefsSpoolBuffer = 64 << 10;
inline constexpr std::int64_t kRefsSortBudget = 2 << 20;

// "spill" above the threshold, else "memory".
const char* refsPath(std::uint64_t refs,
                     std::uint64_t threshold = kRefsSpillThreshold);

// Streams every reference to w in memory. object_numbers maps a table
// object id to its number in the .bvs; the tree's scratch values are the
// index ids.
Status addRefs(account::Table& table, const tree::Tree& t,
               std::span<const std::uint32_t> object_numbers,
               bvx::SharedWriter& w);

// The same through an 8-byte-record spool file and the external sort,
// with scratch files in spill_dir.
Status addRefsSpilled(account::Table& table, const tree::Tree& t,
                      std::span<const std::uint32_t> object_numbers,
                      const std::string& spill_dir, bvx::SharedWriter& w);

// The sidecar row of one shared object (names are added by the caller).
bvx::IncRow incRow(const account::Object& o);

}  // namespace brevane::scan
