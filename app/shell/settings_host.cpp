/*
 * Feeds the Settings form with what the app model knows. The constructor builds the view and
 * connects the model's change signals to follow(), which recomputes a full SettingsFacts through
 * the static facts() and hands it to the view. No partial updates are kept, so a new source of
 * facts needs its signal in the constructor's list too.
 */
#include "app/shell/settings_host.h"

#include "app/model/app_model.h"
#include "app/privacy/privacy_text.h"
#include "app/ui/main/permission_parts.h"

namespace brevane::ui {

SettingsHost::SettingsHost(model::AppModel& model,
                           model::ConfigController& config,
                           model::LoginItemController& login,
                           model::AutoUpdateSetting& updates,
                           kit::UserDefaults& defaults,
                           std::optional<kit::Json> info, Appearance appearance,
                           std::function<void()> openMain)
    : QObject(nullptr),
      model_(model),
      openMain_(std::move(openMain)),
      view_(new SettingsView({*model.agent, config, login, updates}, defaults,
                             model.surroundings().env, std::move(info),
                             appearance)) {
  using M = model::AppModel;
  for (auto signal :
       {&M::lastScanChanged, &M::scanHistoryChanged, &M::historyChanged,
        &M::privacyChanged, &M::privacyBannerChanged}) {
    connect(&model_, signal, this, &SettingsHost::follow);
  }
  // The view becomes the host's parent, so deleting the form deletes the host and ends its
  // connections to the model.
  setParent(view_);
  follow();
}

void SettingsHost::follow() { view_->setFacts(facts(model_, openMain_)); }

SettingsFacts SettingsHost::facts(model::AppModel& model,
                                  std::function<void()> openMain) {
  SettingsFacts f;
  f.lastScan = model.lastScan();
  f.history = model.scanHistory();
  if (model.historyDoc) {
    f.historyUse =
        HistoryUse{model.historyDoc->historyBytes,
                   model.historyDoc->historyBudget, model.historyDoc->oldest()};
  }
  // Without a privacy document the facts carry neither a permissions banner nor a review action;
  // the scan and history parts are already filled in.
  if (!model.privacy()) return f;
  const kit::PrivacyDoc::Still still = StillNeeded(model);
  if (still.count > 0) {
    f.permissions =
        kit::PrivacyText::banner(still.count, still.bytes, AccessLost(model));
  }
  // Set even when nothing is still needed. It holds the model by reference, so the model must
  // outlive these facts, and it opens the review before calling openMain, which may be empty.
  f.onReviewPermissions = [&model, openMain = std::move(openMain)] {
    model.openReview();
    if (openMain) openMain();
  };
  return f;
}

}  // namespace brevane::ui
