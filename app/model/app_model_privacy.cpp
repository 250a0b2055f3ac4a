// The permissions review's flow: the status reply's privacy document
// settled, the decision at start-up, the review's steps acted on, the
// folder answers remembered, the banner and the drag panel kept in step,
// and a refused scan turned into the review. On a system that guards no
// folders the engine reports Full Disk Access granted, so no decision
// begins and the drag panel never opens.
#include <QPointer>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "app/bundle/build_identity.h"
#include "app/bundle/bundle.h"
#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/model/app_model.h"
#include "app/privacy/full_disk_access_note.h"
#include "app/privacy/privacy_reply.h"
#include "app/privacy/protected_folders.h"
#include "app/tasks/awaiters.h"
#include "app/tasks/callback_awaiter.h"

namespace brevane::model {

namespace {

using namespace std::chrono_literals;
using Event = kit::FDADragHelper::Event;
using State = kit::PrivacyReview::State;

// How often the status is asked for while a review is open.
constexpr auto kPollEvery = 2s;

double SecondsSince1970(kit::Time t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// Holds the model weakly: it ends once the model or the review is gone.
Task<void> PollLoop(QPointer<AppModel> model, std::shared_ptr<Clock> clock) {
  for (;;) {
    co_await sleep(clock, kPollEvery);
    if (model.isNull() || !model->review()) co_return;
    const kit::Engine::Reply reply = co_await ask(model->engine, "status");
    if (model.isNull()) co_return;
    if (reply) model->updatePrivacy(*reply);
  }
}

// The step of the folder with this label, when the review still has it.
kit::PrivacyReview::Step* FolderStep(kit::PrivacyReview& review,
                                     const std::string& label) {
  for (kit::PrivacyReview::Step& step : review.steps) {
    if (step.kind.folder && step.kind.folder->label == label) return &step;
  }
  return nullptr;
}

}  // namespace

const std::string& AppModel::privacyIdentity() {
  static const std::string identity = kit::BuildIdentity::current();
  return identity;
}

bool AppModel::mayLook(const std::string& path) const {
  return kit::ProtectedFolders::mayLook(
      path, privacy_ && privacy_->fullDiskAccess,
      privacyMemory->allowed(privacyIdentity()), HomeFolder(surroundings_.env));
}

std::vector<std::string> AppModel::allowedFolders() const {
  if (privacy_ && privacy_->fullDiskAccess) return {};
  const kit::Labels allowed = privacyMemory->allowed(privacyIdentity());
  return {allowed.begin(), allowed.end()};  // a sorted set
}

bool AppModel::agentFullDiskAccess() const {
  if (agentFullDiskAccessPreview) return *agentFullDiskAccessPreview;
  if (agentAccessFromServe_) return *agentAccessFromServe_;
  return kit::FullDiskAccessNote::agentGranted(surroundings_.env)
      .value_or(false);
}

bool AppModel::firstLaunch() const {
  return (indexCount && *indexCount == 0) || (noIndex_ && !tree_);
}

void AppModel::settleBanner() {
  const bool shown = privacyMemory->showBanner(
      privacy_, privacyIdentity(), SecondsSince1970(clock()->now()));
  if (shown != privacyBanner_) setPrivacyBanner(shown);
}

void AppModel::updatePrivacy(const kit::Response& status) {
  if (status.agentFullDiskAccess) {
    if (std::optional<bool> granted = status.agentFullDiskAccess->granted();
        granted && granted != agentAccessFromServe_) {
      setAgentAccessFromServe(granted);
    }
  }
  std::optional<kit::PrivacyDoc> doc = kit::privacyFrom(status, privacy_);
  if (!doc) return;
  const bool known = doc->fullDiskAccessKnown;
  const bool access = doc->fullDiskAccess;
  if (known && access) privacyMemory->sawFullDiskAccess(privacyIdentity());
  if (known && !access) privacyMemory->sawNoFullDiskAccess(privacyIdentity());
  // A poll brings the same document every 2 s: the views rebuild only for
  // a change, so none is rebuilt under the pointer for nothing.
  if (doc != privacy_) setPrivacy(std::move(doc));
  if (known) {
    if (review_) {
      kit::PrivacyReview review = *review_;
      review.fullDiskAccess(access);
      // The same answer every poll: the page stays as it is under the
      // pointer.
      if (review != *review_) setReview(std::move(review));
    }
    if (access) fdaHelperEvent(Event::granted);
  }
  settleBanner();
}

void AppModel::beginDeciding() {
  if (!privacy_) return;
  setDeciding(true);
  agent->setHeld(true);
  openReview();
}

void AppModel::openReview() {
  if (!privacy_) return;
  setReview(kit::PrivacyReview(*privacy_,
                               privacyMemory->allowed(privacyIdentity()),
                               privacyMemory->denied(privacyIdentity())));
  pollPrivacy();
}

void AppModel::pollPrivacy() {
  if (privacyPoll) privacyPoll->cancel();
  privacyPoll.reset();
  if (!engine) return;
  privacyPoll = run(PollLoop(QPointer<AppModel>(this), clock()));
}

void AppModel::closeReview() {
  setReview(std::nullopt);
  fdaHelperEvent(Event::reviewClosed);
  if (privacyPoll) {
    privacyPoll->cancel();
    privacyPoll.reset();
  }
  if (!deciding_) return;
  setDeciding(false);
  agent->setHeld(false);
  privacyMemory->markDecided(privacyIdentity());
  settleBanner();
  if (firstLaunch() && !scan_) rescan(std::nullopt, kit::Throttle::none, false);
}

Task<void> AppModel::answerFolder(std::string path, std::string label) {
  const kit::FolderOpening opening = co_await folderProbe(path);
  using Outcome = kit::FolderOpening::Outcome;
  // A folder that is gone or fails to read is no answer of the user's:
  // nothing is remembered and the step may be tried again.
  const bool answered = opening.outcome != Outcome::failed;
  const bool granted = opening.outcome == Outcome::opened;
  if (answered) privacyMemory->answer(label, granted, privacyIdentity());
  if (review_) {
    kit::PrivacyReview review = *review_;
    if (kit::PrivacyReview::Step* step = FolderStep(review, label)) {
      step->state = !answered ? State::notYet
                    : granted ? State::granted
                              : State::denied;
      setReview(std::move(review));
    }
  }
  if (!answered) setMessage(opening.error);
  settleBanner();
}

void AppModel::allowStep() {
  if (!review_) return;
  const std::optional<std::size_t> index = review_->index();
  if (!index || *index >= review_->steps.size()) return;
  kit::PrivacyReview review = *review_;
  const kit::PrivacyReview::Step step = review.steps[*index];
  // Nothing left to allow (the page offers no Allow then).
  if (step.state == State::granted) return;
  review.record(State::waiting);
  setReview(std::move(review));
  if (step.kind.folder) {
    run(answerFolder(step.kind.folder->path, step.kind.folder->label));
    return;
  }
  // Full Disk Access: the step turns granted when a poll's reply reports
  // it. This platform has no settings page to open for it.
  fdaHelperEvent(Event::settingsOpened);
}

void AppModel::scanAllowed() {
  if (!review_) return;
  const bool fullDiskAccess =
      std::any_of(review_->steps.begin(), review_->steps.end(), [](auto& s) {
        return s.kind.isFullDiskAccess() && s.state == State::granted;
      });
  const bool newlyAllowed = !review_->newlyAllowed().empty();
  if (deciding_) {
    const bool first = firstLaunch();
    closeReview();
    if (first) return;  // the close started the first scan
  } else {
    closeReview();
  }
  if (!fullDiskAccess && !newlyAllowed) return;
  rescan(std::nullopt, kit::Throttle::none, false);
}

Task<kit::FolderOpening> AppModel::openFolder(std::string path) {
  // Named, not a temporary of the co_await: g++ 12 destroys such a
  // temporary twice.
  FromCallback<kit::FolderOpening>::Start start =
      [path = std::move(path)](std::function<void(kit::FolderOpening)> done) {
        std::thread([path, done = std::move(done)] {
          done(kit::OpenFolderOnce(path));
        }).detach();
      };
  FromCallback<kit::FolderOpening> opening(std::move(start));
  co_return co_await opening;
}

void AppModel::fdaHelperEvent(Event event) {
  kit::FDADragHelper helper = fdaHelper_;
  if (!helper.handle(event)) return;
  setFdaHelper(helper);
  if (snapshotOnly) return;
  if (!helper.shown()) {
    if (fdaPanel) fdaPanel->hide();
    fdaPanel.reset();
    return;
  }
  if (!fdaPanel && makeFdaPanel) fdaPanel = makeFdaPanel();
  if (!fdaPanel) return;
  fdaPanel->onClose = [model = QPointer<AppModel>(this)] {
    if (!model.isNull()) model->fdaHelperEvent(Event::closed);
  };
  const ui::Bundle bundle = ui::Bundle::current();
  std::optional<std::string> agentPath =
      kit::storeFolder(surroundings_.env) + "/bin/brevane";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*agentPath, ec)) agentPath.reset();
  fdaPanel->show(bundle.root.value_or(bundle.executable), agentPath);
}

}  // namespace brevane::model
