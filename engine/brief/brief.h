// `brevane brief`: the three questions in one call, from saved files only:
// how much space is free and when the disk fills, what fills it and what
// grows, and what can safely be freed, with the age of every figure. One
// brevane.brief/1 document, or a text whose first line is the headline.
// The free list's safety probes run beside the rest under a short
// deadline; nothing is ever deleted.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agent/volume_cache.h"
#include "cli/time.h"
#include "covering/indexes.h"
#include "errors/error.h"
#include "report/free_list.h"
#include "report/rows.h"
#include "report/top.h"
#include "status/status_parts.h"

namespace brevane::brief {

// The stage timer: with BREVANE_BRIEF_TIMING set, each call writes the
// stage's time and the time since start to standard error; else nothing.
std::function<void(std::string_view)> briefStages(
    std::chrono::steady_clock::time_point start);

// The probes' deadline: the flag when it is not 0, else what is left of
// 200 ms since the process started, never less than 40 ms.
std::chrono::nanoseconds briefDeadline(std::chrono::nanoseconds flag,
                                       std::chrono::nanoseconds process_age);

// The freshness object of the open indexes.
nlohmann::json briefFreshness(const covering::Indexes& ix,
                              const std::string& store_dir, cli::Time now,
                              const status::LedgerModel& model);
// The newest scan run of any indexed root, or null.
nlohmann::json lastScan(const std::string& store_dir,
                        const covering::Indexes& ix, cli::Time now);
// The freshness object without any outer index.
nlohmann::json shortFreshness();

// What a where entry is: the rest and files parts have fixed labels, a
// folder its label from its path and flags.
std::string entryLabel(const report::TopEntry& e, const covering::Indexes& ix,
                       std::string_view home, std::string_view build_cache,
                       std::string_view module_cache);
// The child folder that frees the most among the entry's three largest
// rows, for the first five entries that are plain or app-data folders.
std::optional<report::Row> largestInside(const report::TopEntry& e,
                                         std::size_t position,
                                         const covering::Indexes& ix,
                                         std::string_view label);

std::string briefDiskLine(const nlohmann::json& disk);
std::string briefHeadline(const nlohmann::json& disk,
                          const std::vector<report::TopEntry>& top,
                          std::string_view home);

// A report of one run and what its text needs besides the document.
struct BriefReport {
  nlohmann::json doc;
  std::vector<report::TopEntry> top;
  std::map<std::size_t, report::Row> inside;
  std::vector<report::Win> wins;
  std::int64_t unchecked = 0;
  std::string growth_line;
  std::string home;
  std::optional<Error> after;  // no index: exit 3 after the output
};

struct BriefOptions {
  std::string base = "24h";
  std::chrono::nanoseconds deadline{0};
  std::chrono::steady_clock::time_point start =
      std::chrono::steady_clock::now();
  report::FreeProbes probes;
  std::function<void(std::string_view)> stage;  // none: briefStages(start)
};
Result<BriefReport> briefReport(const BriefOptions& opt);

// The path with the home folder shown as "~" wherever it stands as a
// path: at the end after a blank (or the whole text) and before a "/".
std::string tildeIn(std::string_view text, std::string_view home);
// First letter upper-cased and a closing full stop.
std::string sentence(std::string_view text);

// The text form of a report.
std::string briefText(const BriefReport& r);

}  // namespace brevane::brief
