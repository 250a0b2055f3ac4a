// The card that offers background watching (the agent's periodic scans):
// the pig, the question, what the agent would do at the interval the
// store holds, and "Not now" and "Turn on" (which also answers Return in
// the window). It shows while the agent is known to be off, the user has
// not answered and this build can install the agent; a preview of the
// controller forces it on or off. The answer is read from the defaults at
// every evaluation.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/bundle/env_lookup.h"
#include "app/chart/tokens.h"
#include "app/tasks/task.h"

namespace brevane::model {
class AgentController;
}

namespace brevane::ui {

class PanelButton;

class BackgroundWatchCard : public QWidget {
  Q_OBJECT

 public:
  using StartTask = std::function<void(model::Task<void>)>;

  // start runs the turn-on; env finds the store whose interval the card
  // names.
  BackgroundWatchCard(model::AgentController& agent, kit::Tokens::Palette t,
                      StartTask start, kit::EnvLookup env,
                      QWidget* parent = nullptr);

  // Whether the card has anything to offer.
  bool shows() const;
  std::vector<PanelButton*> buttons() const;
  QStringList texts() const;
  // Made again from the controller.
  void refresh();

 private:
  void build();

  model::AgentController& agent_;
  const kit::Tokens::Palette t_;
  StartTask start_;
  kit::EnvLookup env_;
  QWidget* box_ = nullptr;
  QWidget* content_ = nullptr;
};

}  // namespace brevane::ui
