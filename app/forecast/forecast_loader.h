// Fetches forecast series from the engine and keeps the latest one per
// window: a series fetched less than ttl seconds ago is handed out again.
//
// A mutex guards the cache and is never held while a fetch runs, so two
// calls for one window close together may both fetch; each stores its own
// result when it arrives and the last to arrive wins. A failed fetch
// leaves the cache as it was. Results may be delivered on the fetch's
// thread; fetches still running when the loader goes complete safely.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/client/engine.h"
#include "app/forecast/forecast_series.h"
#include "errors/error.h"

namespace brevane::kit {

class ForecastLoader {
 public:
  using Reply = Result<ForecastSeries>;
  using Done = std::function<void(Reply)>;
  // Fetches the series of a window reduced to a number of points and calls
  // done exactly once, from any thread.
  using Fetch =
      std::function<void(const std::string& window, int points, Done done)>;

  // The number of points every fetch asks for.
  static constexpr int points = 500;

  ForecastLoader(double ttl, Fetch fetch);
  ForecastLoader(const ForecastLoader&) = delete;
  ForecastLoader& operator=(const ForecastLoader&) = delete;

  // The series of a window at the caller's Unix time now, from the cache
  // or fetched; done runs on this thread for a cached series.
  void series(const std::string& window, double now, Done done);

 private:
  struct Entry {
    double at = 0;
    ForecastSeries series;
  };
  struct Cache {
    std::mutex mutex;
    std::map<std::string, Entry> entries;
  };

  const Fetch fetch_;
  const double ttl_;
  const std::shared_ptr<Cache> cache_;
};

// The app's fetch: `forecast_series` with the window and the number of
// points through the engine client, its reply line decoded as a series
// ("bad response from engine" when the reply has no line). engine must
// outlive every fetch it starts.
ForecastLoader::Fetch EngineFetch(Engine& engine);
// The same through any way of sending a request to the engine.
using EngineRequest =
    std::function<void(std::string_view op, Json args, Engine::Done done)>;
ForecastLoader::Fetch EngineFetch(EngineRequest request);

}  // namespace brevane::kit
