// The stops document of a root or of the disk: the history bar it gives,
// the two stops of the bar that a past tree is fetched with, and the age
// texts of stops, which follow the clock minute by minute.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "app/history/history_text.h"
#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"

namespace brevane::model {

namespace {
double SecondsBetween(kit::Time from, kit::Time to) {
  return std::chrono::duration<double>(to - from).count();
}

// A dated stop other than the present: its label is its age.
bool IsPast(const Stop& stop) {
  return stop.at && stop.label != Stop::now().label;
}

// From now to the next whole minute of the wall clock.
Clock::Duration ToNextMinute(kit::Time now) {
  const auto minute = std::chrono::minutes(1);
  return minute - (now.time_since_epoch() % minute);
}

// Holds the model weakly: once it is gone, or nothing dated is left, the
// loop ends at its next wake.
Task<void> MinuteLoop(QPointer<AppModel> model, std::shared_ptr<Clock> clock) {
  for (;;) {
    co_await sleep(clock, ToNextMinute(clock->now()));
    if (model.isNull() || !model->minutePassed()) co_return;
  }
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

std::vector<std::string> AppModel::ages(const std::vector<double>& seconds) {
  std::vector<std::string> labels;
  for (double s : seconds) labels.push_back(age(s));
  return kit::HistoryText::apart(
      std::move(labels),
      std::vector<std::optional<double>>(seconds.begin(), seconds.end()));
}

void AppModel::labelAges(std::vector<Stop>& stops, kit::Time now) {
  std::vector<std::string> labels;
  std::vector<std::optional<double>> seconds;
  for (const Stop& stop : stops) {
    const std::optional<double> s =
        IsPast(stop) ? std::optional(SecondsBetween(*stop.at, now))
                     : std::nullopt;
    labels.push_back(s ? age(*s) : stop.label);
    seconds.push_back(s);
  }
  labels = kit::HistoryText::apart(std::move(labels), seconds);
  for (std::size_t i = 0; i < stops.size(); ++i) {
    stops[i].label = std::move(labels[i]);
  }
}

void AppModel::followClock() {
  if (clockTask && !clockTask->done()) return;
  if (!history_ && std::none_of(stops_.begin(), stops_.end(), IsPast)) return;
  clockTask = run(MinuteLoop(QPointer<AppModel>(this), clock()));
}

bool AppModel::minutePassed() {
  const kit::Time now = clock()->now();
  historyNow = now;
  if (history_) emit historyChanged();
  std::vector<Stop> next = stops_;
  labelAges(next, now);
  if (next != stops_) setStops(std::move(next));
  return history_ || std::any_of(stops_.begin(), stops_.end(), IsPast);
}

std::vector<Stop> AppModel::historyFrames(const kit::HistoryBar& bar) const {
  const kit::HistoryStop& compared = bar.stops.at(bar.compare);
  const kit::HistoryStop& shown = bar.stops.at(bar.showing);
  std::vector<Stop> frames{
      Stop{compared.raw, "", compared.at},
      Stop{std::nullopt, shown.now ? Stop::now().label : "", shown.at},
  };
  labelAges(frames, clock()->now());
  return frames;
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
