// The automatic-update switch of the Settings window and when updates were
// last looked for. Both live in the engine's store (the `autoUpdate` key
// of config.json, update-state.json), which the app reads and changes
// itself through kit::AutoUpdateStore, without running the engine.
#pragma once

#include <QObject>
#include <optional>
#include <string>

#include "app/bundle/env_lookup.h"
#include "app/update/auto_update_store.h"

namespace brevane::model {

class AutoUpdateSetting : public QObject {
  Q_OBJECT

 public:
  using Time = kit::AutoUpdateStore::Time;
  // Fixed values for off-screen renders: nothing is read or written.
  struct Preview {
    bool enabled = true;
    std::optional<Time> lastCheck;
  };

  // Reads both values from the store at once.
  AutoUpdateSetting(kit::AutoUpdateStore store, kit::EnvLookup env,
                    bool release, QObject* parent = nullptr);

  bool enabled() const { return preview ? preview->enabled : enabled_; }
  std::optional<Time> lastCheck() const {
    return preview ? preview->lastCheck : lastCheck_;
  }
  // Why the last change failed; none after one that worked.
  const std::optional<std::string>& problem() const { return problem_; }
  bool editable() const;
  const kit::AutoUpdateStore& store() const { return store_; }

  // Reads both values again (the Settings window asks at each show).
  void refresh();
  // Stores the switch, then reads both values back.
  void set(bool on);

  std::optional<Preview> preview;

 signals:
  void changed();

 private:
  kit::AutoUpdateStore store_;
  kit::EnvLookup env_;
  bool release_;
  bool enabled_ = true;
  std::optional<Time> lastCheck_;
  std::optional<std::string> problem_;
};

}  // namespace brevane::model
