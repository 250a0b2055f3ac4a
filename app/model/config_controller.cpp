/*
 * Runs the engine's command line in child processes and keeps the last settings it reported. set()
 * and load() both go through cli(), which runs the child on a thread of its own and hands back the
 * outcome; set() then awaits load(), so settings_ changes only through a read that decoded. loads_
 * and busy_ keep overlapping calls apart, and changed() follows each change of state.
 */
#include "app/model/config_controller.h"

#include <QString>
#include <thread>

#include "app/agent/child_run.h"
#include "app/settings/settings_writes.h"
#include "app/tasks/callback_awaiter.h"

namespace brevane::model {
namespace {

std::string Trimmed(const std::string& text) {
  return QString::fromStdString(text).trimmed().toStdString();
}

}  // namespace

ConfigController::ConfigController(std::string program, kit::EnvLookup env,
                                   bool release, QObject* parent)
    : QObject(parent),
      program_(std::move(program)),
      env_(std::move(env)),
      release_(release) {}

bool ConfigController::canWrite() const {
  return !preview && kit::SettingsWrites::allowed(env_, release_);
}

Task<ConfigController::Outcome> ConfigController::cli(
    std::vector<std::string> args) {
  // Named, not a temporary of the co_await: g++ 12 destroys such a
  // temporary twice.
  FromCallback<Outcome>::Start start =
      [program = program_,
       args = std::move(args)](std::function<void(Outcome)> done) {
        // The thread is detached and holds copies of the program and arguments, so it never
        // touches the controller, should that go before the child ends.
        std::thread([program, args, done = std::move(done)] {
          const kit::ChildRun run = kit::RunChild(program, args);
          done({run.ok, run.started ? kit::Utf8WithReplacement(run.output)
                                    : run.output});
        }).detach();
      };
  FromCallback<Outcome> outcome(std::move(start));
  co_return co_await outcome;
}

Task<void> ConfigController::load() {
  if (preview) co_return;
  const std::uint64_t mine = ++loads_;
  std::vector<std::string> args{"config", "get", "--json"};
  const Outcome out = co_await cli(std::move(args));
  // A load started later has the newer word, whichever lands first.
  if (mine != loads_) co_return;
  // The error's text is never shown: the problem set below quotes the child's output, both for a
  // failed run and for output that does not decode. Settings read earlier stay.
  Result<kit::AgentSettings> decoded =
      out.ok ? kit::AgentSettings::decode(out.output)
             : Result<kit::AgentSettings>(std::unexpected(Error("failed")));
  if (decoded) {
    settings_ = std::move(*decoded);
    problem_.reset();
    emit changed();
    co_return;
  }
  setProblem("Couldn't read the settings: " + Trimmed(out.output));
}

Task<void> ConfigController::set(std::string key, std::string value) {
  if (!canWrite() || busy_) co_return;
  // Set before the first suspension, so a second set() arriving while the child runs returns at
  // the guard above.
  busy_ = true;
  emit changed();
  std::vector<std::string> args{"config", "set", std::move(key),
                                std::move(value)};
  const Outcome out = co_await cli(std::move(args));
  std::optional<std::string> refusal;
  if (!out.ok) {
    refusal = Trimmed(out.output);
    setProblem(refusal);
  }
  co_await load();
  // The reload cleared it; the engine's reason stays beside its settings.
  if (refusal) setProblem(refusal);
  busy_ = false;
  emit changed();
}

void ConfigController::setProblem(std::optional<std::string> problem) {
  problem_ = std::move(problem);
  emit changed();
}

}  // namespace brevane::model
