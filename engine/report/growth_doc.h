// The growth report as a JSON document (brevane.growth/1 without its
// command's keys) and the label of each culprit, as `growth`, `status`,
// `brief`, `top --by growth` and the server show them.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "growth/compare.h"
#include "report/growth_report.h"

namespace brevane::report {

// base, base_s, roots, roots_without_base, volume, total_growth(_h),
// culprits, deleted and moves; times with their ages against now.
nlohmann::json growthDoc(GrowthTime now, const GrowthReport& report);

// One culprit: path, kind, label, delta(_h), approx, unsure, and the keys
// of its kind.
nlohmann::json culpritJSON(const growth::Culprit& c);

// What the culprit is, in words.
std::string culpritLabel(const growth::Culprit& c);

}  // namespace brevane::report
