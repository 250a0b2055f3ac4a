// The candidate store: every folder's large-file candidates for the whole
// scan, kept on disk so that a scan of millions of folders holds no rows
// in memory.
//
// Three anonymous scratch files in the spill folder (they vanish when
// closed or when the process ends):
//   rows   56-byte records (row_record.h) in the order they were added;
//          replaced by a copy sorted by node when the store is prepared
//   names  the rows' names, back to back
//   index  12 bytes per tree node at node * 12, written when prepared:
//          u64 LE byte offset of the node's first record in the sorted
//          rows, u32 LE number of its records; zeros for a node without
//          rows
//
// Life: open (add works: the walk, the resolution of shared objects and
// incremental copies add rows) -> prepared (add fails, get works) ->
// closed. The store is used by one thread at a time. An error of a write,
// the sort or a read is kept: every later call returns it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "errors/error.h"
#include "large/buffered_writer.h"
#include "large/row.h"
#include "large/settings.h"
#include "large/window_reader.h"
#include "spool/file.h"

namespace brevane::large {

// Bytes charged against the cap per row, besides its name.
inline constexpr std::int64_t kRowCharge = 56;
inline constexpr std::size_t kWriteBuffer = 64 << 10;
inline constexpr std::size_t kPrepareReadBuffer = 64 << 10;
inline constexpr std::size_t kGetReadBuffer = 4 << 10;
// Windows cached by get over the prepared files.
inline constexpr std::size_t kIndexWindow = 4 << 10;
inline constexpr std::size_t kRowsWindow = 16 << 10;
inline constexpr std::size_t kNamesWindow = 4 << 10;
inline constexpr std::int64_t kSortBudget = 2 << 20;

class candidates {
 public:
  candidates(const candidates&) = delete;
  candidates& operator=(const candidates&) = delete;

  // Stores all rows under the folder's tree node, or none of them: when
  // their charge (56 + name length each) would take the store past its
  // cap, returns false and writes nothing; the caller then marks the
  // folder kTreeFlagLargeIncomplete. Fails with "candidates: finalized"
  // once prepared.
  Result<bool> add(std::uint32_t node, std::span<const Row> rows);

  // Sorts the rows by node and writes the per-node index for a tree of
  // node_count nodes. Called once after every row is in; a later call
  // does nothing.
  Status prepare(std::uint32_t node_count);

  // The folder's chosen rows, strongest first: its candidates at or above
  // threshold(subtree_alloc), at most the 1,000 strongest, then selected()
  // against direct_file_bytes (its direct allocation without its own
  // directory allocation, including the shared objects it owns). Fails
  // with "candidates: not prepared" before prepare.
  Result<std::vector<Row>> get(std::uint32_t node, std::uint64_t subtree_alloc,
                               std::uint64_t direct_file_bytes,
                               const Settings& settings);

  // Closes the three files; safe to call more than once.
  Status close();

  // Bytes charged so far (Stats.CandidateSpillBytes).
  std::int64_t bytes() const { return bytes_; }
  bool ready() const { return ready_; }

 private:
  friend Result<std::unique_ptr<candidates>> newCandidates(
      const std::string& spill_dir, std::int64_t cap);
  candidates(std::string spill_dir, std::int64_t cap, spool::File rows,
             spool::File names, spool::File index);

  Status usable() const;
  Status keep(Error err);
  Status writeRows(std::uint32_t node, std::span<const Row> rows);
  Status sortRows();
  // Writes the index of the sorted rows and sets their nodes' bits in
  // has_rows_, already sized for node_count.
  Status writeIndex(std::uint32_t node_count);
  Status readName(std::uint64_t offset, std::uint32_t length,
                  std::string& name);

  std::string spill_dir_;
  spool::File rows_;
  spool::File names_;
  spool::File index_;
  BufferedWriter rw_;
  BufferedWriter nw_;
  std::uint64_t name_end_ = 0;
  std::int64_t bytes_ = 0;
  std::int64_t cap_;
  std::uint64_t row_count_ = 0;
  std::uint32_t node_count_ = 0;
  bool ready_ = false;
  bool closed_ = false;
  // One bit a node: set when the node has rows. Most folders have none,
  // and their lookups then read nothing from the index file.
  std::vector<std::uint64_t> has_rows_;
  std::optional<WindowReader> index_reader_;
  std::optional<WindowReader> rows_reader_;
  std::optional<WindowReader> names_reader_;
  std::optional<Error> err_;  // the first failure, returned ever after
};

// Creates the store's three files in spill_dir, charging at most cap
// bytes of rows. On an error the files already made are closed.
Result<std::unique_ptr<candidates>> newCandidates(const std::string& spill_dir,
                                                  std::int64_t cap);

}  // namespace brevane::large
