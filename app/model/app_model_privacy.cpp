// Privacy operations in their least form. Nothing on this platform asks for
// consent, so the only folders the app may not look into are the cloud
// folders, by the same table the engine's protected folders use.
#include "app/bundle/home_folder.h"
#include "app/bundle/update_log.h"
#include "app/model/app_model.h"
#include "protect/folders.h"

namespace brevane::model {

bool AppModel::mayLook(const std::string& path) const {
  const std::string home = HomeFolder(surroundings_.env);
  return !protect::Folder(home, path).cloud;
}

void AppModel::beginDeciding() {
  if (!privacy_) return;
  setDeciding(true);
  agent->setHeld(true);
}

void AppModel::openReview() {
  if (!privacy_) return;
  setReview(kit::PrivacyReview(*privacy_, {}, {}));
}

void AppModel::closeReview() {
  setReview(std::nullopt);
  if (privacyPoll) {
    privacyPoll->cancel();
    privacyPoll.reset();
  }
  if (!deciding_) return;
  setDeciding(false);
  agent->setHeld(false);
}

void AppModel::updatePrivacy(const kit::Response& status) {
  // Keeps the document; there is no review, panel or banner to settle.
  setPrivacy(status.privacy);
}

void AppModel::fdaHelperEvent(bool settingsOpened) {
  kit::FDADragHelper helper = fdaHelper_;
  using Event = kit::FDADragHelper::Event;
  if (!helper.handle(settingsOpened ? Event::settingsOpened : Event::leftStep))
    return;
  setFdaHelper(helper);
}

}  // namespace brevane::model
