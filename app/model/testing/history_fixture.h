// For the history views' tests: a model without an engine on a manual
// clock pinned to 2026-12-10 12:00 UTC, and a history bar of saved scans
// of the week before (one daily total without a tree among them).
//
//   index  0      1        2      3      4     5
//   age    7 d    3 d      2 d    26 h   3 h   now
//   tree   yes    no       yes    yes    yes   yes (now)
#pragma once

#include <chrono>
#include <vector>

#include "app/history/history_bar.h"
#include "app/model/testing/chart_fixture.h"

namespace brevane::ui::testing {

inline kit::Time HistoryNow() {
  return kit::Time(std::chrono::sys_days(std::chrono::year{2026} /
                                         std::chrono::December / 10) +
                   std::chrono::hours(12));
}

inline kit::HistoryBar WeekOfScans() {
  using std::chrono::hours;
  const kit::Time now = HistoryNow();
  kit::HistoryBar bar;
  bar.stops = {{now - hours(7 * 24), true, false, std::nullopt},
               {now - hours(3 * 24), false, false, std::nullopt},
               {now - hours(2 * 24), true, false, std::nullopt},
               {now - hours(26), true, false, std::nullopt},
               {now - hours(3), true, false, std::nullopt},
               {now, true, true, std::nullopt}};
  bar.compare = 3;
  bar.showing = 5;
  return bar;
}

// A chart model showing the two-scan tree with the week's history loaded.
struct HistoryModel : model::testing::ChartModel {
  explicit HistoryModel(std::optional<kit::HistoryBar> bar = WeekOfScans()) {
    clock->setNow(HistoryNow());
    model->historyNow = HistoryNow();
    model->storeHistory(std::move(bar));
  }
};

}  // namespace brevane::ui::testing
