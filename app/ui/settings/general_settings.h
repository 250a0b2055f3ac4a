// Background watching in the Settings window: the title, the agent's
// state line, the switch that turns the agent on and off, the sentence of
// what it does at the interval shown, and notes for a build that cannot
// install the agent and for a failed turn. While the permissions review
// holds the agent, the switch can turn watching off but not on.
#pragma once

#include <QWidget>
#include <functional>

#include "app/chart/tokens.h"
#include "app/records/rfc3339.h"
#include "app/settings/scan_every.h"
#include "app/ui/settings/history_budget_row.h"

namespace brevane::model {
class AgentController;
}

namespace brevane::ui {

class Switch;

class GeneralSettings : public QWidget {
  Q_OBJECT

 public:
  static constexpr char kHeldHelp[] =
      "Available once you've chosen what Brevane may measure.";
  static constexpr char kNoTool[] =
      "This build can't install the agent (a development or test launch). "
      "From the command line: brevane agent install.";

  GeneralSettings(model::AgentController& agent, kit::ScanFrequency every,
                  std::function<kit::Time()> clock, StartTask start,
                  const kit::Tokens::Palette& t, QWidget* parent = nullptr);

  Switch& watchSwitch() const { return *switch_; }

 private:
  Switch* switch_;
};

}  // namespace brevane::ui
