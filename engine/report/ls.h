// One folder as it is right now: its direct entries listed live with the
// scanner's own lister, beside what the covering index knows of the folder
// and its subfolders. Files are sizes measured now (every reference counted,
// so clones and hard links count in full); subfolders carry the sizes of the
// last scan, or none when the index does not know them.
//
// Memory stays bounded whatever the folder holds: the listing is staged
// (spilling to the staging folder past its allowance) and at most 1000 files
// are held at once, the smallest dropped when a larger one arrives, while the
// totals stay exact. Subfolders are never descended. The listing runs on its
// own thread and is given up, with a "timed out" error, when the lister has
// not answered for the silence limit (a hung network mount).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bvx/reader.h"
#include "errors/error.h"
#include "store/store.h"

namespace brevane::report {

// The most files held for rows of their own.
inline constexpr std::size_t kLsMaxFiles = 1000;

struct lsRow {
  std::string Kind;  // "file", "dir", "other" or "self"
  std::string Name;  // bytes
  std::optional<std::uint64_t> Naive;
  std::optional<std::uint64_t> Logical;
  std::optional<std::uint64_t> Attributed;
  std::optional<std::uint64_t> Exclusive;
  std::uint64_t Files = 0;
  bool Shared = false;
  std::string label;  // the text output's name column; also sorts rows
};

struct lsDoc {
  std::string Path;
  std::optional<std::string> Index;      // the index file that knows it
  std::optional<std::string> IndexedAt;  // its creation time, local RFC 3339
  std::optional<std::uint64_t> SubtreeAttributed;
  std::uint64_t DirectNaive = 0;
  std::uint64_t Threshold = 1;
  std::int64_t Errors = 0;  // entries whose attributes could not be read
  std::vector<lsRow> Rows;
};

// One file kept for a row of its own.
struct liveFile {
  std::string name;
  std::uint64_t alloc = 0;
  std::uint64_t logical = 0;
  bool shared = false;
};

// What the covering index knows: the open index, the folder's node in it
// (-1 when the folder is missing from it) and its store entry.
struct lsKnown {
  const bvx::Index* index = nullptr;
  std::int64_t node = -1;
  store::Entry entry;
};

struct lsOptions {
  // The lister is given up after this long without answering.
  std::chrono::nanoseconds silence = std::chrono::seconds(60);
  // Runs on the listing thread before it lists (tests stall it here).
  std::function<void()> beforeList;
};

// Lists folder (canonical) beside what known says of it. staging is the
// folder for the listing's scratch files; it is created (0700) when
// missing. A folder that cannot be listed fails with the listing's error;
// entries that cannot be read only count in Errors.
Result<lsDoc> listLive(const std::string& staging, const std::string& folder,
                       const lsKnown& known, const lsOptions& opt = {});

// The document, keys in field order.
nlohmann::ordered_json lsJSON(const lsDoc& doc);

// The text output: a heading, one line per row, and a note when a row is
// shared.
std::string lsText(const lsDoc& doc);

}  // namespace brevane::report
