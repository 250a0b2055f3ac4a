#include "app/model/fake_scan.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <nlohmann/json.hpp>

#include "app/client/response.h"
#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"
#include "cli/names.h"

namespace brevane::model::FakeScan {

namespace {

constexpr auto kTick = std::chrono::milliseconds(200);
// The phase turns to writing the index for the last 3 % of the time.
constexpr double kWritingFrom = 0.97;

// The names of the tree's top folders, in display order; ids that name no
// node are skipped.
std::vector<std::string> TopNames(const AppModel& model) {
  std::vector<std::string> names;
  const std::optional<kit::VTree>& tree = model.tree();
  const kit::VNode* top = tree ? tree->node(tree->root) : nullptr;
  if (top == nullptr) return names;
  for (const auto& kid : top->kids) {
    if (const kit::VNode* node = tree->node(kid)) names.push_back(node->name);
  }
  return names;
}

}  // namespace

std::string eventLine(const std::string& root,
                      const std::vector<std::string>& names, double fraction,
                      double total) {
  const auto done = static_cast<std::int64_t>(std::floor(total * fraction));
  std::string current = root;
  if (!names.empty()) {
    const auto at =
        static_cast<std::size_t>(std::floor(fraction * 997)) % names.size();
    current += "/" + names[at] + "/node_modules/.pnpm";
  }
  nlohmann::ordered_json event;
  event["event"] = "progress";
  event["root"] = cli::encodeName(root);
  event["dirs"] = done;
  event["dirs_done"] = done;
  event["estimated_total"] = static_cast<std::int64_t>(std::floor(total));
  event["current_path"] = cli::encodeName(current);
  event["phase"] = fraction < kWritingFrom ? "scanning" : "writing index";
  return event.dump();
}

Task<void> run(AppModel* model, std::string root, double seconds,
               double total) {
  // Folder counts are whole numbers well inside 64 bits.
  total = std::isfinite(total) ? std::clamp(total, 0.0, 1e15) : 0.0;
  const std::vector<std::string> names = TopNames(*model);
  QPointer<AppModel> alive(model);
  std::shared_ptr<Clock> clock = model->clock();
  const Clock::Instant start = clock->monotonic();
  while (true) {
    if (alive.isNull()) co_return;
    const double elapsed =
        std::chrono::duration<double>(clock->monotonic() - start).count();
    const double fraction =
        seconds > 0 ? std::min(elapsed / seconds, 1.0) : 1.0;
    // An event that does not read (a root the engine would also send in
    // its byte form) is skipped, as the engine's would be.
    if (Result<kit::Response> event =
            kit::DecodeResponse(eventLine(root, names, fraction, total))) {
      alive->progress(*event);
    }
    if (fraction >= 1) break;
    co_await sleep(clock, kTick);
  }
  if (!alive.isNull()) alive->setScan(std::nullopt);
}

}  // namespace brevane::model::FakeScan
