/*
 * Runs the engine's agent commands on detached threads and publishes what they report through Qt
 * signals. Turning watching on or off goes through one shared step that marks the controller busy,
 * runs the command, keeps its failure text and reads the status again. The busy flag turns away a
 * second change while a command runs, and a counter settles which of several status reads counts.
 */
#include "app/model/agent_controller.h"

#include <thread>

#include "app/privacy/full_disk_access_note.h"
#include "app/tasks/callback_awaiter.h"

namespace brevane::model {

AgentController::AgentController(std::optional<std::string> helper,
                                 std::shared_ptr<kit::UserDefaults> defaults,
                                 kit::EnvLookup env, QObject* parent)
    : QObject(parent),
      helper_(std::move(helper)),
      defaults_(std::move(defaults)),
      env_(std::move(env)) {}

bool AgentController::answered() const {
  // A key never written reads as not answered.
  return defaults_->boolean(kAnsweredKey).value_or(false);
}

void AgentController::answerOffer() {
  (void)defaults_->setBoolean(kAnsweredKey, true);
  emit answeredChanged();
}

void AgentController::setHeld(bool held) {
  // Signals fire on real changes only, after the field is set, so a handler reads the new value.
  if (held_ == held) return;
  held_ = held;
  emit heldChanged();
}

void AgentController::setBusy(bool busy) {
  if (busy_ == busy) return;
  busy_ = busy;
  emit busyChanged();
}

void AgentController::setProblem(std::optional<std::string> problem) {
  if (problem_ == problem) return;
  problem_ = std::move(problem);
  emit problemChanged();
}

// Dereferences helper_, so callers must check canInstall() first.
Task<kit::RunOutcome> AgentController::run(std::vector<std::string> args) {
  // Named, not a temporary of the co_await: g++ 12 destroys such a
  // temporary twice.
  FromCallback<kit::RunOutcome>::Start start =
      [program = *helper_, args = std::move(args),
       env = env_](std::function<void(kit::RunOutcome)> done) {
        // The thread works on copies and reads no member of the controller.
        std::thread([program, args, env, done = std::move(done)] {
          done(kit::CLIInstaller::runHelper(program, args, env));
        }).detach();
      };
  FromCallback<kit::RunOutcome> outcome(std::move(start));
  co_return co_await outcome;
}

Task<void> AgentController::refresh() {
  if (!canInstall()) co_return;
  const std::uint64_t mine = ++refreshes_;
  // Named: g++ 12 cannot copy a braced list of literals into a coroutine's
  // parameter.
  std::vector<std::string> command{"agent", "status"};
  const kit::RunOutcome outcome = co_await run(std::move(command));
  // With reads 1 and 2 under way, read 1 resumes to find the counter at 2 and leaves, even if 2
  // has yet to answer.
  if (mine != refreshes_) co_return;
  std::optional<Status> status;
  // A failed run leaves this empty, which replaces an earlier status with unknown.
  if (outcome.ok) status = Status::parse(outcome.output);
  if (status == status_) co_return;
  status_ = std::move(status);
  emit statusChanged();
}

Task<void> AgentController::change(std::vector<std::string> args,
                                   std::string failure) {
  setBusy(true);
  const kit::RunOutcome outcome = co_await run(std::move(args));
  // Busy ends before the status read below, so busyChanged handlers may still see the old status.
  setBusy(false);
  setProblem(outcome.ok ? std::nullopt
                        : std::optional<std::string>(failure + outcome.output));
  co_await refresh();
}

Task<void> AgentController::turnOn() {
  if (!canInstall() || busy_ || held_) co_return;
  // Answered before anything runs: a failed install answers the offer too.
  (void)defaults_->setBoolean(kAnsweredKey, true);
  emit answeredChanged();
  std::vector<std::string> install{"agent", "install"};
  co_await change(std::move(install),
                  "Could not turn on background watching: ");
  // Goes by the status just read, not by the install's outcome.
  if (status_ && status_->loaded) {
    kit::FullDiskAccessNote(env_, defaults_).reset();
  }
}

Task<void> AgentController::turnOff() {
  if (!canInstall() || busy_) co_return;
  std::vector<std::string> uninstall{"agent", "uninstall"};
  co_await change(std::move(uninstall),
                  "Could not turn off background watching: ");
}

}  // namespace brevane::model
