// What grew and why over a base duration, across every indexed root: the
// one computation behind `growth`, the growth object of `status` and
// `brief`, `top --by growth`, the server's status and the agent's
// low-space notification.
//
// Only outermost indexed roots count, so no byte is counted twice; a root
// without growth history gives way to roots nested in it that have one,
// and the volume-level culprit then covers what lies outside the compared
// roots.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"
#include "forecast/samples.h"
#include "growth/compare.h"
#include "growth/summary.h"
#include "store/store.h"

namespace brevane::report {

using GrowthTime = std::chrono::sys_time<std::chrono::nanoseconds>;

// "7d" (days of 24 hours) or a positive duration such as 1h, 90m or 1h30m;
// anything else, zero or negative fails with
// bad base "X" (1h, 24h, 7d or a duration).
Result<std::chrono::nanoseconds> parseBase(std::string_view text);

// One root's result.
struct RootGrowth {
  std::string Root;
  growth::Summary Now;   // the newest summary
  growth::Summary Base;  // the one chosen for the base time
  // No summary was as old as the base time: the oldest is the base.
  bool Fallback = false;
  // Why the root has no comparison; empty when it has one.
  std::string Reason;
  growth::Delta Delta;  // of the root record, base to now
  // The root's index lies on the Data volume (true when a UUID is unknown).
  bool OnData = false;
  std::vector<growth::Culprit> Culprits;
  std::vector<growth::Culprit> Deleted;
  std::vector<growth::Culprit> Moves;
};

// The Data volume's window around the compared roots' summaries.
struct LedgerGrowth {
  forecast::LedgerSample From;
  forecast::LedgerSample To;
  std::int64_t Indexed = 0;  // the compared Data-volume roots' deltas
  bool SwapInside = false;   // the swap folder is in a compared root
  double Coverage = 0;       // share of capacity in use the roots hold
  // The comparison does not cover all indexed roots of the volume over
  // one window.
  bool Partial = false;
};

struct GrowthReport {
  std::string BaseLabel;
  std::chrono::nanoseconds BaseDuration{};
  std::vector<RootGrowth> Roots;        // compared
  std::vector<RootGrowth> WithoutBase;  // each with its Reason
  std::optional<LedgerGrowth> Ledger;
  std::vector<growth::Culprit> Culprits;  // at most 5
  std::vector<growth::Culprit> Deleted;   // at most 5, largest first
  std::vector<growth::Culprit> Moves;     // at most 5, largest first
  // Positive root deltas on the Data volume plus the volume culprits.
  std::int64_t Total = 0;
};

// The reasons a root has no comparison.
inline constexpr char kGaveWay[] =
    "no growth history; nested indexed roots with history are compared "
    "instead";
inline constexpr char kNoSummaryYet[] =
    "no growth summary yet; the next saved scan starts its history";
inline constexpr char kOnlyOne[] =
    "only one summary: needs a second saved scan";
inline constexpr char kNoScanSince[] =
    "no scan since the base time (scan again)";

// The roots to compare and the roots that gave way to nested ones.
struct GrowthRoots {
  std::vector<store::Entry> Compare;
  std::vector<store::Entry> GaveWay;
};
GrowthRoots growthRoots(const std::string& store_dir,
                        std::span<const store::Entry> entries,
                        std::string_view dir);

// The ledger samples at or before start and end (+ 10 minutes); nothing
// when the history has no such pair.
std::optional<LedgerGrowth> ledgerWindow(const std::string& store_dir,
                                         GrowthTime start, GrowthTime end);

// The report. entries is the store's list (newest first), data_uuid the
// cached Data volume UUID text (empty when unknown), dir empty or a
// canonical path that narrows the report. Never fails: problems become a
// root's Reason or an absent Ledger.
GrowthReport computeGrowth(const std::string& store_dir,
                           std::span<const store::Entry> entries,
                           std::string_view data_uuid, std::string_view dir,
                           std::string_view base_label,
                           std::chrono::nanoseconds base, GrowthTime now);

// The Data volume's UUID as the agent cached it (data_uuid in
// volume.json); empty when unknown or unreadable.
std::string cachedDataUUID(const std::string& store_dir);

}  // namespace brevane::report
