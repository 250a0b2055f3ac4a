/*
 * Caches the store's switch and last check time, read at construction and on each refresh. A
 * change goes to the store first and both values are then read back, so the cache follows the
 * store even when the write fails.
 */
#include "app/model/auto_update_setting.h"

#include "app/settings/settings_writes.h"

namespace brevane::model {

AutoUpdateSetting::AutoUpdateSetting(kit::AutoUpdateStore store,
                                     kit::EnvLookup env, bool release,
                                     QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      env_(std::move(env)),
      release_(release) {
  enabled_ = store_.enabled();
  lastCheck_ = store_.lastCheck();
}

bool AutoUpdateSetting::editable() const {
  return preview.has_value() || kit::SettingsWrites::allowed(env_, release_);
}

void AutoUpdateSetting::refresh() {
  enabled_ = store_.enabled();
  lastCheck_ = store_.lastCheck();
  emit changed();
}

void AutoUpdateSetting::set(bool on) {
  // A preview makes editable() true, yet nothing is written.
  if (preview || !kit::SettingsWrites::allowed(env_, release_)) return;
  const kit::AutoUpdateStore::Outcome out = store_.setEnabled(on);
  problem_ = out ? std::nullopt
                 : std::optional<std::string>(out.error().description());
  refresh();
}

}  // namespace brevane::model
