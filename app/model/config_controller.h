// The engine's settings as the Settings window shows and changes them: the
// agent's interval, throttle, battery rule and history budget. The engine
// owns its settings file; this runs its command line (`config get --json`,
// `config set KEY VALUE`) as a short child off the main thread and shows
// what the engine says. Test and development runs read but do not write,
// unless they point the engine at a scratch store (kit::SettingsWrites).
#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/bundle/env_lookup.h"
#include "app/settings/agent_settings.h"
#include "app/tasks/task.h"

namespace brevane::model {

class ConfigController : public QObject {
  Q_OBJECT

 public:
  // program: the engine (AppModel::helperURL()); env and release decide
  // whether this run may write.
  ConfigController(std::string program, kit::EnvLookup env, bool release,
                   QObject* parent = nullptr);

  const std::optional<kit::AgentSettings>& settings() const {
    return settings_;
  }
  // The last failure to show, as plain text; none after a good read.
  const std::optional<std::string>& problem() const { return problem_; }
  // A change is being applied.
  bool busy() const { return busy_; }
  bool canWrite() const;
  bool editable() const { return preview.has_value() || canWrite(); }

  // Reads the settings. Loads may overlap; only the one started last
  // applies its result.
  Task<void> load();
  // Changes one setting, then reloads; nothing while busy or when this
  // run may not write. A refusal keeps the engine's message shown.
  Task<void> set(std::string key, std::string value);

  // Fixed settings for off-screen renders: nothing ever runs.
  std::optional<kit::AgentSettings> preview;

  struct Outcome {
    bool ok = false;
    std::string output;  // merged, UTF-8 with replacement
  };
  // The engine run with the arguments on a thread of its own; resumes on
  // the main thread.
  Task<Outcome> cli(std::vector<std::string> args);

 signals:
  void changed();

 private:
  void setProblem(std::optional<std::string> problem);

  std::string program_;
  kit::EnvLookup env_;
  bool release_;
  std::optional<kit::AgentSettings> settings_;
  std::optional<std::string> problem_;
  bool busy_ = false;
  std::uint64_t loads_ = 0;
};

}  // namespace brevane::model
