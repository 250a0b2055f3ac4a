// Choosing a folder's large-file rows: the floor a row must reach, and the
// strongest rows that together cover a share of the folder's file bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "large/row.h"
#include "large/settings.h"

namespace brevane::large {

// The least allocated bytes a row needs in a folder whose reference size
// is reference_bytes: max(ceil(reference / LargeDivisor), LargeFileFloor),
// and at least 1. The reference is the folder's direct file bytes while
// listing and its subtree bytes when the index is written.
std::uint64_t threshold(std::uint64_t reference_bytes,
                        const Settings& settings);

// The bytes the chosen rows must reach: pct percent of total, rounded up,
// computed without overflowing total * pct. pct 0 (or above 100) is 90.
std::uint64_t coverageTarget(std::uint64_t total, std::uint8_t pct);

// Sorts rows strongest first and keeps the shortest prefix whose Alloc
// sum reaches coverageTarget(total, pct) (all rows when they sum to less;
// none when the target is 0). The result is in the index's order.
std::vector<Row> selected(std::vector<Row> rows, std::uint64_t total,
                          std::uint8_t pct);

}  // namespace brevane::large
