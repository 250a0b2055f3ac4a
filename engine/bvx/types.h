// The record types of an index file. Names and statistics handed out by a
// reader are views into its mapping, valid until the index is closed; a
// writer copies what it is given.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bvx/format.h"

namespace brevane::bvx {

// Node number of an index: breadth-first, children in runs sorted by
// subtree allocated bytes (largest first), node 0 the root.
using NodeID = std::uint32_t;
constexpr NodeID kNoNode = 0xFFFFFFFFu;
constexpr std::uint32_t kNodesPerBlock = 128;

// Index flag bits of saved records.
enum IndexFlag : std::uint32_t {
  kFlagInaccessible = 0x1,
  kFlagIncomplete = 0x2,
  kFlagMountPoint = 0x4,
  kFlagChanged = 0x8,
  kFlagHasLarge = 0x10,  // stored form only: the record has large-file rows
  kFlagGitFile = 0x20,
  kFlagGitDir = 0x40,
  kFlagExclusiveApprox = 0x100,
  kFlagLargeIncomplete = 0x200,
  kFlagExcluded = 0x400,
};

// Folders whose subtree no listing read, as it was or with what it held:
// what the carried sizes stand in for.
inline constexpr std::uint64_t kFlagsUnread = kFlagInaccessible | kFlagExcluded;

// Folders a scan meant to read but could not read whole: their sizes are
// not known, however small they show.
inline constexpr std::uint64_t kFlagsSizeUnknown =
    kFlagInaccessible | kFlagIncomplete;

struct Totals {
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Files = 0;
  std::uint64_t Dirs = 0;
  bool operator==(const Totals&) const = default;
};

struct LargeFile {
  Bytes Name;  // a view; the writer copies it
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::uint64_t Flags = 0;
};

// The files directly in a directory that have no large-file row.
struct FileTotals {
  std::uint64_t Alloc = 0;
  std::uint64_t Logical = 0;
  std::uint64_t Count = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  bool operator==(const FileTotals&) const = default;
};

struct Dir {
  Bytes Name;
  std::uint64_t FileID = 0;
  std::int64_t CrtimeSec = 0;
  Totals Sub;
  std::uint64_t SubNaive = 0;
  std::uint64_t SubExclusive = 0;
  std::uint64_t DirectAlloc = 0;
  std::uint64_t OwnAlloc = 0;
  std::uint64_t DirectLogical = 0;
  std::uint64_t DirectFiles = 0;
  std::uint64_t ExclHere = 0;
  std::uint64_t DirectExclusive = 0;
  std::uint64_t Flags = 0;
  std::vector<LargeFile> Large;
  FileTotals OtherFiles;
  std::uint32_t ChildCount = 0;
};

struct Meta {
  std::array<std::uint8_t, 16> VolumeUUID{};
  std::string Root;          // writer: owned bytes; reader: a copy of section 0
  std::int64_t Created = 0;  // nanoseconds since the Unix epoch
  std::uint32_t LargeDivisor = 0;
  std::uint8_t FileCoveragePct = 0;
  std::uint64_t LargeFileFloor = 0;
  std::string Stats;  // the statistics document (JSON)
};

struct WumpSummary {
  std::uint64_t Count = 0;
  std::uint64_t Attributed = 0;
  std::uint64_t Naive = 0;
  std::uint64_t Exclusive = 0;
  std::vector<NodeID> Top;
};

using Wumps = std::map<std::string, WumpSummary>;

}  // namespace brevane::bvx
