// The stops document of a root or of the disk: the history bar it gives,
// the two stops of the bar that a past tree is fetched with, and the age
// texts of stops.
#include <fmt/format.h>

#include <cmath>

#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"

namespace brevane::model {

namespace {
double SecondsBetween(kit::Time from, kit::Time to) {
  return std::chrono::duration<double>(to - from).count();
}
}  // namespace

std::string AppModel::age(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  // Each division to the nearest whole number, halves away from zero.
  const double hours = std::round(seconds / 3600);
  if (hours < 1) {
    double minutes = std::round(seconds / 60);
    if (minutes < 2) minutes = 1;
    return fmt::format("{:.0f} min ago", minutes);
  }
  if (hours <= 35) return fmt::format("{:.0f} h ago", hours);
  return fmt::format("{:.0f} d ago", std::round(seconds / 86400));
}

std::vector<Stop> AppModel::historyFrames(const kit::HistoryBar& bar) const {
  const kit::Time now = clock()->now();
  const kit::HistoryStop& compared = bar.stops.at(bar.compare);
  const kit::HistoryStop& shown = bar.stops.at(bar.showing);
  return {
      Stop{compared.raw, age(SecondsBetween(compared.at, now)), compared.at},
      Stop{std::nullopt,
           shown.now ? std::string("Now") : age(SecondsBetween(shown.at, now)),
           shown.at},
  };
}

Task<std::optional<AppModel::HistoryFound>> AppModel::findHistory(
    kit::Json selector) {
  if (!engine) co_return std::nullopt;
  const kit::Engine::Reply reply = co_await ask(engine, "stops", selector);
  if (!reply) co_return std::nullopt;
  std::optional<kit::StopsDoc> doc = kit::StopsDoc::of(*reply);
  if (!doc) co_return std::nullopt;
  std::optional<kit::HistoryBar> bar = kit::HistoryBar::initial(doc->bar());
  if (!bar) co_return std::nullopt;
  std::vector<Stop> frames = historyFrames(*bar);
  co_return HistoryFound{std::move(*doc), std::move(*bar), std::move(selector),
                         std::move(frames)};
}

void AppModel::installHistory(const HistoryFound& found) {
  historyDoc = found.doc;
  historySelector = found.selector;
  historyTreeCache.clear();
  ++historyDocGeneration;
  historyNow = clock()->now();
  storeHistory(found.bar);
  pastDrawn = false;
  ++historyGeneration;
  compareBeforeScrub.reset();
  setCompareBase(found.frames.front().base);
}

Task<std::optional<std::vector<Stop>>> AppModel::historyStops(
    kit::Json selector) {
  std::optional<HistoryFound> found = co_await findHistory(std::move(selector));
  if (!found) co_return std::nullopt;
  installHistory(*found);
  co_return found->frames;
}

}  // namespace brevane::model
