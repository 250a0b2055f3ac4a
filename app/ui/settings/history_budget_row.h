// The history budget of the Settings window's background scans: a picker
// of how many bytes of saved scan history the engine may keep (its
// default, five fixed sizes, and a budget set elsewhere shown as an entry
// of its own), and under it how much the history uses now. A choice goes
// to the engine through the settings controller; the picker shows what the
// engine holds after its reload.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/chart/tokens.h"
#include "app/records/rfc3339.h"
#include "app/settings/agent_settings.h"
#include "app/tasks/task.h"

class QComboBox;

namespace brevane::model {
class ConfigController;
}

namespace brevane::ui {

// What the saved history uses, from the app model's history document.
struct HistoryUse {
  std::optional<std::uint64_t> bytes;
  std::optional<std::uint64_t> budget;
  std::optional<kit::Time> oldest;
};

// Starts a task whose result the view does not wait for.
using StartTask = std::function<void(model::Task<void>)>;

class HistoryBudgetRow : public QWidget {
  Q_OBJECT

 public:
  HistoryBudgetRow(model::ConfigController& config,
                   std::optional<HistoryUse> use, StartTask start,
                   const kit::Tokens::Palette& t, QWidget* parent = nullptr);

  // "default" without a configured budget, else the budget's tag.
  static std::string currentTag(const std::optional<kit::AgentSettings>& s);
  // "Default (2 GB)" for a configured 0 with an effective budget, else
  // "Default".
  static std::string defaultLabel(const std::optional<kit::AgentSettings>& s);

  QComboBox& picker() const { return *picker_; }

 private:
  void choose(int index);

  model::ConfigController& config_;
  StartTask start_;
  std::string current_;
  QComboBox* picker_;
};

}  // namespace brevane::ui
