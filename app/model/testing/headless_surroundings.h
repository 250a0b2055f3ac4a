// For tests and benchmarks: surroundings that touch nothing of the user's
// (no environment, defaults that are never written, a development build)
// on the given clock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/model/app_model.h"

namespace brevane::model {

inline AppModel::Surroundings HeadlessSurroundings(
    std::shared_ptr<Clock> clock) {
  AppModel::Surroundings s;
  s.clock = std::move(clock);
  s.env = [](const char*) { return std::optional<std::string>(); };
  s.defaults = std::make_shared<kit::UserDefaults>("/nonexistent/defaults");
  s.arguments = {"Brevane"};
  s.release = false;
  return s;
}

}  // namespace brevane::model
