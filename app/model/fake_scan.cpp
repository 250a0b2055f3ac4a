#include "app/model/fake_scan.h"

#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"

namespace brevane::model::FakeScan {

namespace {
constexpr auto kTick = std::chrono::milliseconds(200);
}  // namespace

Task<void> run(AppModel* model, std::string root, double seconds, double total,
               std::vector<std::string> names) {
  // Folder counts are whole numbers well inside 64 bits.
  total = std::isfinite(total) ? std::clamp(total, 0.0, 1e15) : 0.0;
  QPointer<AppModel> alive(model);
  std::shared_ptr<Clock> clock = model->clock();
  const Clock::Instant start = clock->monotonic();
  for (std::size_t tick = 0;; ++tick) {
    co_await sleep(clock, kTick);
    if (alive.isNull()) co_return;
    const double elapsed =
        std::chrono::duration<double>(clock->monotonic() - start).count();
    const double share = seconds > 0 ? std::min(elapsed / seconds, 1.0) : 1.0;
    kit::Response event;
    event.event = "progress";
    event.root = root;
    event.dirsDone = static_cast<std::int64_t>(std::floor(share * total));
    event.estimatedTotal = static_cast<std::int64_t>(total);
    event.currentPath =
        names.empty() ? root : root + "/" + names[tick % names.size()];
    alive->progress(event);
    if (elapsed >= seconds) {
      alive->setScan(std::nullopt);
      co_return;
    }
  }
}

}  // namespace brevane::model::FakeScan
