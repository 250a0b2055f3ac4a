// Tree replies: a nested view of one indexed folder, a given number of
// levels ("rings") deep, every directory with a node handle, rows below a
// size floor merged into one "rest" row, and at most kNodeBudget objects in
// all. The whole-drive view builds its indexed parts with treeNode too.
#pragma once

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "bvx/block_cache.h"
#include "bvx/reader.h"
#include "errors/error.h"
#include "serve/growth.h"

namespace brevane::serve {

// The most objects (directories and rows, the focus node included) that one
// reply holds.
inline constexpr std::int64_t kNodeBudget = 20000;

// ceil(fraction x bytes) as a byte count, without overflowing the
// conversion when the product rounds up to 2^64.
std::uint64_t MinimumBytes(double fraction, std::uint64_t bytes);

// The node object of directory id (whose record is dir) of ix, with its
// rows rings levels deep. Rows smaller than min are merged into a "rest"
// row. budget counts the objects still allowed; it ends below zero when the
// budget ran out, and the reply is then cut short.
Result<nlohmann::json> treeNode(const bvx::Index& ix, bvx::NodeID id,
                                std::int64_t rings, std::uint64_t min,
                                std::int64_t& budget,
                                const GrowthLookup* lookup,
                                const bvx::Dir& dir);

// The same node as compact JSON text, exactly as DumpJSON writes
// treeNode's value, written straight from the records of cache.
Result<std::string> treeNodeText(bvx::BlockCache& cache, bvx::NodeID id,
                                 std::int64_t rings, std::uint64_t min,
                                 std::int64_t& budget,
                                 const GrowthLookup* lookup,
                                 const bvx::Dir& dir);

// The volume UUID as upper-case hexadecimal 8-4-4-4-12, or null when all
// zero (unknown).
nlohmann::json volumeString(const std::array<std::uint8_t, 16>& uuid);

}  // namespace brevane::serve
