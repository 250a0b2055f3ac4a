/*
 * Serves a series from a per-window cache while it is fresh; otherwise it runs the fetch function
 * and stores a successful result on its way to the caller. The engine-backed fetch decodes the
 * reply line or passes on an error description.
 */
#include "app/forecast/forecast_loader.h"

#include <optional>
#include <utility>

namespace brevane::kit {

ForecastLoader::ForecastLoader(double ttl, Fetch fetch)
    : fetch_(std::move(fetch)), ttl_(ttl), cache_(std::make_shared<Cache>()) {}

void ForecastLoader::series(const std::string& window, double now, Done done) {
  std::optional<ForecastSeries> cached;
  {
    // The entry is copied out and the lock released before done runs, so done may call series
    // again without deadlock.
    std::lock_guard lock(cache_->mutex);
    const auto it = cache_->entries.find(window);
    // With a ttl of 60, an entry stored at 1000 serves at 1059 but not at 1060.
    if (it != cache_->entries.end() && now - it->second.at < ttl_) {
      cached = it->second.series;
    }
  }
  if (cached) {
    done(std::move(*cached));
    return;
  }
  // The callback holds the cache itself, not the loader, and dates the entry by the request, not
  // the answer.
  fetch_(window, points,
         [cache = cache_, window, now, done = std::move(done)](Reply reply) {
           if (reply) {
             std::lock_guard lock(cache->mutex);
             cache->entries.insert_or_assign(window, Entry{now, *reply});
           }
           done(std::move(reply));
         });
}

ForecastLoader::Fetch EngineFetch(Engine& engine) {
  return EngineFetch(
      [&engine](std::string_view op, Json args, Engine::Done done) {
        engine.request(op, std::move(args), std::move(done));
      });
}

ForecastLoader::Fetch EngineFetch(EngineRequest request) {
  return [request = std::move(request)](const std::string& window, int points,
                                        ForecastLoader::Done done) {
    request("forecast_series", Json{{"window", window}, {"points", points}},
            [done = std::move(done)](Engine::Reply reply) {
              if (!reply) return done(Fail(reply.error().description()));
              if (!reply->raw) {
                return done(Fail(EngineError::badResponse().description()));
              }
              done(DecodeForecastSeries(*reply->raw));
            });
  };
}

}  // namespace brevane::kit
