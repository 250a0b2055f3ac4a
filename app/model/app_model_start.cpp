// Construction from the running process, the engine's place and the launch
// sequence.
#include <filesystem>

#include "app/bundle/helper_path.h"
#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/model/app_model.h"
#include "app/settings/window_state.h"
#include "app/tasks/awaiters.h"
#include "proc/spawn.h"

namespace brevane::model {

namespace {

using namespace std::chrono_literals;

// How often the status is asked for while the app runs.
constexpr auto kRefreshEvery = 120s;

// Holds the model weakly: once it is gone the loop ends at its next wake.
Task<void> RefreshLoop(QPointer<AppModel> model, std::shared_ptr<Clock> clock) {
  for (;;) {
    co_await sleep(clock, kRefreshEvery);
    if (model.isNull()) co_return;
    co_await model->refreshStatus();
  }
}

// Holds the engine strongly and the model weakly; events that arrive once
// the model is gone end the loop.
Task<void> EventLoop(QPointer<AppModel> model,
                     std::shared_ptr<EngineLink> engine) {
  for (;;) {
    kit::Response event = co_await nextEvent(engine);
    if (model.isNull()) co_return;
    model->handle(std::move(event));
  }
}

bool HasRootArgument(const std::vector<std::string>& arguments) {
  return std::find(arguments.begin(), arguments.end(), "--root") !=
         arguments.end();
}

}  // namespace

std::string AppModel::rootOf(const std::vector<std::string>& arguments,
                             const kit::EnvLookup& env) {
  if (auto it = std::find(arguments.begin(), arguments.end(), "--root");
      it != arguments.end() && std::next(it) != arguments.end()) {
    return *std::next(it);
  }
  return HomeFolder(env);
}

std::unique_ptr<AppModel> AppModel::live() {
  Surroundings surroundings = Surroundings::complete({});
  std::string root = rootOf(surroundings.arguments, surroundings.env);
  auto engine = std::make_shared<EngineProcess>(
      helperURL(), std::vector<std::string>{"serve", "--stdio"});
  return std::make_unique<AppModel>(std::move(engine), std::move(root),
                                    std::move(surroundings));
}

std::string AppModel::helperURL() {
  Result<std::string> self = proc::SelfExe();
  return HelperPath(self.value_or(std::string()), kit::processEnv);
}

Task<void> AppModel::start() {
  // Set before the first suspension: a second call while this one runs
  // returns here.
  if (started) co_return;
  started = true;
  if (!engine) co_return;
  refreshTask = run(RefreshLoop(QPointer<AppModel>(this), clock()));
  if (!eventsTask)
    eventsTask = run(EventLoop(QPointer<AppModel>(this), engine));
  co_await refreshStatus();

  const std::optional<std::string> scope =
      kit::WindowState::scope(surroundings_.env, *surroundings_.release);
  const std::optional<kit::WindowState> state =
      kit::WindowState::restore(*surroundings_.defaults, scope);
  if (state) {
    // A root we may look at but that is gone restores nothing; a root we
    // may not look at is taken without touching the disk.
    std::error_code ec;
    const bool gone =
        mayLook(state->root) && !std::filesystem::exists(state->root, ec);
    if (!gone) {
      setRoot(state->root);
      storeMode(kit::Instrument::ModeFromRaw(state->mode).value_or(mode_));
    }
  }

  if (HasRootArgument(surroundings_.arguments)) {
    co_await load(root_);
  } else if (!co_await loadDisk()) {
    co_await load(root_);
  }

  if (state && state->focusPath && state->root == root_ &&
      *state->focusPath != root_) {
    refocus(*state->focusPath);
  }

  // The permissions decision, once the number of saved indexes is known.
  if (indexCount &&
      privacyMemory->undecided(privacy_, *indexCount, privacyIdentity())) {
    beginDeciding();
  }
  qaLog(std::string("start done ") + (tree_ ? "with" : "without") +
        " a tree, root=" + root_);
}

}  // namespace brevane::model
