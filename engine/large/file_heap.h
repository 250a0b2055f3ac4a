// The large-file candidates of one folder while its listing is applied:
// a bounded min-heap that keeps the 1,000 strongest files (most allocated
// bytes, then names ascending), so a folder of millions of files costs at
// most 1,000 rows of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "large/row.h"
#include "large/settings.h"

namespace brevane::large {

class fileHeap {
 public:
  static constexpr std::size_t kMaxRows = 1000;

  // Keeps the file when the heap has room or the file is stronger than
  // the weakest row, which it then replaces. The name is copied.
  void offer(std::string_view name, std::uint64_t alloc, std::uint64_t logical,
             std::uint64_t naive, std::uint64_t exclusive, std::uint64_t flags);
  // False when offer would drop a file of this size whatever its name,
  // so a caller can skip fetching the name.
  bool mayTake(std::uint64_t alloc) const;

  // The listing-time choice: drops rows below the folder's threshold for
  // its direct file bytes D (plain files only), then selected() with
  // total D + S (S the folder's shared entries' bytes). Empties the heap.
  std::vector<Row> prune(std::uint64_t direct, std::uint64_t shared,
                         const Settings& settings);
  // selected() of the rows held; empties the heap.
  std::vector<Row> selected(std::uint64_t total, std::uint8_t pct);

  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  // The weakest row; the heap must not be empty.
  const Row& top() const { return rows_.front(); }
  // The rows in heap order.
  const std::vector<Row>& rows() const { return rows_; }

  // The heap's order: a is weaker than b (fewer bytes; among equal bytes
  // the greater name).
  static bool less(const Row& a, const Row& b) { return stronger(b, a); }

 private:
  void push(Row row);
  void pop();
  std::vector<Row> take();

  std::vector<Row> rows_;
};

}  // namespace brevane::large
