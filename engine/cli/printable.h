// Which code points quoted text may show as they are: letters, marks,
// numbers, punctuation, symbols and the ASCII space. Everything else
// (controls, format characters, other spaces, unassigned and private-use
// code points) is written as an escape.
#pragma once

#include <cstddef>

namespace brevane::cli {

struct PrintableRange {
  char32_t first;
  char32_t last;
};

// Sorted, disjoint, inclusive ranges (printable_table.cpp, generated).
extern const PrintableRange kPrintableRanges[];
extern const std::size_t kPrintableRangeCount;

bool IsPrint(char32_t r);

}  // namespace brevane::cli
