// The forecast graph's series of the chosen window, from a fixture file
// or from the engine through a loader that keeps each window a minute.
#include "app/model/app_model.h"
#include "app/records/json_file.h"
#include "app/tasks/callback_awaiter.h"
#include "files/temp_file.h"

namespace brevane::model {

namespace {

constexpr double kSeriesLifetime = 60;

std::optional<kit::ForecastSeries> FixtureSeries(
    const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  Result<std::string> text = files::ReadFile(*path, kit::kMaxJSONFileBytes);
  if (!text) return std::nullopt;
  Result<kit::ForecastSeries> series = kit::DecodeForecastSeries(*text);
  if (!series) return std::nullopt;
  return std::move(*series);
}

}  // namespace

Task<void> AppModel::loadForecastSeries() {
  const ForecastWindow window = forecastWindow_;
  if (auto fixture =
          FixtureSeries(surroundings_.env("BREVANE_FORECAST_FIXTURE"))) {
    setForecastSeries(slice(window, *fixture));
    co_return;
  }
  if (!engine) co_return;
  if (!forecastLoader) {
    forecastLoader = std::make_unique<kit::ForecastLoader>(
        kSeriesLifetime,
        kit::EngineFetch([link = engine](std::string_view op, kit::Json args,
                                         kit::Engine::Done done) {
          link->request(op, std::move(args), std::move(done));
        }));
  }
  const std::string key(rawValue(window));
  const double now =
      std::chrono::duration<double>(clock()->now().time_since_epoch()).count();
  kit::ForecastLoader* loader = forecastLoader.get();
  // Named, not a temporary of the co_await: g++ 12 destroys such a
  // temporary twice.
  FromCallback<kit::ForecastLoader::Reply>::Start ask =
      [loader, key, now](kit::ForecastLoader::Done done) {
        loader->series(key, now, std::move(done));
      };
  FromCallback<kit::ForecastLoader::Reply> reply(std::move(ask));
  kit::ForecastLoader::Reply series = co_await reply;
  if (!series) {
    setForecastSeriesError(
        "The forecast graph needs a newer engine (forecast_series): " +
        series.error().message());
    co_return;
  }
  // A reply for a window the user has left behind is dropped.
  if (forecastWindow_ != window) co_return;
  setForecastSeries(std::move(*series));
  setForecastSeriesError(std::nullopt);
}

}  // namespace brevane::model
