// For the growth strip's tests and benchmarks: a report of five culprits
// of every kind the strip names (one with a long name, one approximate)
// under the root /data, and a way to put it on a model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/model/app_model.h"
#include "app/records/growth_records.h"

namespace brevane::ui::testing {

inline kit::Culprit MakeCulprit(std::string kind, std::string label,
                                std::optional<std::string> path,
                                std::int64_t delta) {
  kit::Culprit c;
  c.kind = std::move(kind);
  c.label = std::move(label);
  if (path) c.path = kit::NodeName(*path);
  c.delta = delta;
  return c;
}

inline kit::GrowthReport FiveCulprits() {
  kit::GrowthReport report;
  report.base = "24h";
  report.totalGrowth = 18'300'000'000;
  kit::Culprit footage = MakeCulprit(
      "dir", "footage",
      "/data/videos/raw-footage-of-the-whole-summer-holidays-in-the-"
      "mountains-and-by-the-sea",
      12'400'000'000);
  kit::Culprit builds =
      MakeCulprit("dir", "builds", "/data/builds", 3'100'000'000);
  builds.spread = true;
  builds.growingChildren = 14;
  kit::Culprit outside = MakeCulprit(
      "unaccounted", "outside the compared roots", std::nullopt, 1'500'000'000);
  kit::Culprit vm = MakeCulprit("dir", "vm", "/data/vm", 900'000'000);
  vm.unsure = true;
  kit::Culprit swap = MakeCulprit("swap", "swap", std::nullopt, 400'000'000);
  report.culprits = {footage, builds, outside, vm, swap};
  kit::GrowthReport::Compared compared;
  compared.root = kit::NodeName("/data");
  report.roots = std::vector{compared};
  return report;
}

// The report as the 24 h window's, on a model rooted at /data.
inline void SetCulprits(model::AppModel& model, kit::GrowthReport report) {
  model.setRoot("/data");
  model.setCulprits({{"24h", std::move(report)}});
}

}  // namespace brevane::ui::testing
