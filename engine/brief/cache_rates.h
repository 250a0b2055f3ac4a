// Daily growth of the caches that brief lists: a cache that fills faster
// than a user would expect is worth naming with its rate. The rate rests on
// the growth report brief already computed, so it compares the same two
// summaries as the growth member beside it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "growth/compare.h"
#include "report/growth_report.h"
#include "report/roots.h"
#include "report/wins.h"

namespace brevane::brief {

// A cache grows "fast" above this many bytes a day (10 GiB).
inline constexpr std::int64_t kFastCachePerDay = 10ll << 30;

class cacheRates {
 public:
  // roots: every indexed root, outer and nested; report: the growth report
  // whose compared roots give the base and newest summaries. Both must
  // outlive this object.
  cacheRates(std::span<const report::Root> roots,
             const report::GrowthReport& report)
      : roots_(roots), report_(report) {}

  // Bytes a day the folder at path grew between its root's base summary
  // and its newest one; none when the root has no comparison, the two are
  // under an hour apart, the folder is not in the index or the base, or
  // the delta rests on unsure data.
  std::optional<std::int64_t> perDay(std::string_view path);

 private:
  std::span<const report::Root> roots_;
  const report::GrowthReport& report_;
  // Built on first use per root and kept for the rest of the run.
  std::map<std::string, growth::Base, std::less<>> bases_;
};

// Gives each listed cache its daily growth when it grows faster than
// kFastCachePerDay; every other win keeps 0.
void setCacheRates(std::span<report::Win> wins, cacheRates& rates);

}  // namespace brevane::brief
