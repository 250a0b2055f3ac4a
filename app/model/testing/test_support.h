// For the model's tests and benchmarks: one application object for the whole
// program, and running a task to its end by spinning the event loop (with a
// generous hang guard, not a timing check).
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/model/app_model.h"
#include "app/tasks/task.h"

namespace brevane::model::testing {

QCoreApplication& App();

// Surroundings that touch nothing of the machine: the given clock and
// environment, defaults in a file that cannot exist, no "--root", release.
AppModel::Surroundings Quiet(std::shared_ptr<Clock> clock,
                             kit::EnvLookup env = nullptr);

// Spins the event loop until done() holds; false when the guard ran out.
bool SpinUntil(const std::function<bool()>& done,
               std::chrono::seconds guard = std::chrono::seconds(120));

// Spawns the task in scope and spins until it has ended.
bool RunToEnd(TaskScope& scope, Task<void> task);

template <class T>
Task<void> StoreResult(Task<T> task, std::shared_ptr<std::optional<T>> out) {
  out->emplace(co_await std::move(task));
}

// The task's result, after spinning until it has ended; none when it
// hung.
template <class T>
std::optional<T> Await(TaskScope& scope, Task<T> task) {
  auto out = std::make_shared<std::optional<T>>();
  RunToEnd(scope, StoreResult(std::move(task), out));
  return std::move(*out);
}

}  // namespace brevane::model::testing
