// For tests and benchmarks: surroundings that touch nothing of the user's
// (no environment, defaults that can never be written: their folder is a
// device, even for root; a development build)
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
  s.defaults = std::make_shared<kit::UserDefaults>("/dev/null/defaults");
  s.arguments = {"Brevane"};
  s.release = false;
  return s;
}

}  // namespace brevane::model
