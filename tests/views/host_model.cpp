/*
 * Builds a live model over an engine process and flags a view once there is something to draw.
 * StartHostModel settles the model's surroundings first, then the root, and only then constructs
 * and runs the model, since each step uses the one before. SettleOnFirstTree afterwards watches
 * that model's signals and sets a property on the view.
 */
#include "host_model.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/client/engine.h"
#include "app/records/rfc3339.h"
#include "app/settings/user_defaults.h"
#include "pinned_clock.h"

namespace brevane::views {

std::unique_ptr<model::AppModel> StartHostModel(const HostOptions& options) {
  model::AppModel::Surroundings surroundings;
  // The process id in the path keeps hosts running side by side apart: process 4242 uses
  // brevane-view-host-4242/defaults under the temporary directory.
  surroundings.defaults = std::make_shared<kit::UserDefaults>(
      (std::filesystem::temp_directory_path() /
       ("brevane-view-host-" + std::to_string(::getpid())) / "defaults")
          .string());
  surroundings.release = false;
  surroundings.arguments = {"Brevane"};
  std::string root = options.root.value_or(std::string());
  if (options.root) {
    surroundings.arguments.push_back("--root");
    surroundings.arguments.push_back(*options.root);
  }
  // A store made by `query fixture --history --now T` reads as of T.
  if (const char* now = std::getenv("BREVANE_FAKE_NOW")) {
    // A time that does not parse is ignored, and the clock stays as if the variable were unset.
    if (Result<kit::Time> wall = kit::ParseRFC3339(now)) {
      surroundings.clock = std::make_shared<PinnedWallClock>(*wall);
    }
  }
  surroundings = model::AppModel::Surroundings::complete(surroundings);
  // An empty --root counts as none here. This must precede the move of surroundings below, as
  // rootOf reads its arguments and env.
  if (root.empty()) {
    root = model::AppModel::rootOf(surroundings.arguments, surroundings.env);
  }
  auto engine = std::make_shared<model::EngineProcess>(
      model::AppModel::helperURL(),
      std::vector<std::string>{"serve", "--stdio"});
  auto model = std::make_unique<model::AppModel>(std::move(engine), root,
                                                 std::move(surroundings));
  model->storeMode(options.mode);
  model->run(model->start());
  return model;
}

void SettleOnFirstTree(QWidget& view, model::AppModel& model) {
  const auto settle = [&view, &model] {
    if (model.tree() || model.noIndex()) view.setProperty("settled", true);
  };
  view.setProperty("settled", false);
  QObject::connect(&model, &model::AppModel::treeChanged, &view, settle);
  QObject::connect(&model, &model::AppModel::noIndexChanged, &view, settle);
  // Covers a tree that was already there before the connections were made, for which no signal
  // need follow.
  settle();
}

}  // namespace brevane::views
