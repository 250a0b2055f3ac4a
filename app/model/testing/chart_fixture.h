// For the tests of the chart operations: a model without an engine on a
// manual clock, showing a small tree of two scans.
//
//   r ─┬─ a ─┬─ a1 ── a11
//      │     └─ a2
//      └─ b ─── b1
#pragma once

#include <memory>

#include "app/model/app_model.h"
#include "app/model/testing/headless_surroundings.h"
#include "app/model/testing/test_support.h"
#include "app/tree/test_trees.h"

namespace brevane::model::testing {

// One value per scan for each node, and every parent is the sum of its children: a is 0.3 + 0.2 =
// 0.5, then 0.8 + 0.4 = 1.2, and r is 0.5 + 0.5 = 1.0, then 1.2 + 0.8 = 2.0.
inline kit::VTree TwoScans() {
  kit::testing::Builder b("r");
  b.add("r", std::nullopt, {1.0e9, 2.0e9});
  b.add("a", "r", {0.5e9, 1.2e9});
  b.add("b", "r", {0.5e9, 0.8e9});
  b.add("a1", "a", {0.3e9, 0.8e9});
  b.add("a2", "a", {0.2e9, 0.4e9});
  b.add("a11", "a1", {0.3e9, 0.8e9});
  b.add("b1", "b", {0.5e9, 0.8e9});
  return b.finished();
}

struct ChartModel {
  // Shared with the model, so time stands still for it until advance() is called.
  std::shared_ptr<ManualClock> clock =
      std::make_shared<ManualClock>(kit::Time{});
  std::unique_ptr<AppModel> model;

  explicit ChartModel(std::optional<kit::VTree> tree = TwoScans()) {
    App();
    model =
        std::make_unique<AppModel>(nullptr, "/r", HeadlessSurroundings(clock));
    if (tree) {
      // Two stops to match the two values of each node; t = 1 stands on the second, now.
      model->setStops({Stop{"24h", "24h ago", std::nullopt}, Stop::now()});
      model->setT(1);
      // Reads the root before the tree is moved away below.
      model->setFocusID(tree->root);
      model->setTree(std::move(tree));
    }
  }
  AppModel* operator->() { return model.get(); }
  AppModel& operator*() { return *model; }

  void advance(double seconds) {
    clock->advance(std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(seconds)));
  }
  std::optional<DrawFrame> frame() {
    return model->frame(model->lastSize, clock->monotonic());
  }
};

inline std::vector<std::string> Ids(const DrawFrame& frame) {
  std::vector<std::string> out;
  for (const DrawItem& item : frame.items) out.push_back(item.id);
  return out;
}

// The pointer leads into frame, which must outlive it; null when no item has the id.
inline const DrawItem* Item(const DrawFrame& frame, std::string_view id) {
  for (const DrawItem& item : frame.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

}  // namespace brevane::model::testing
