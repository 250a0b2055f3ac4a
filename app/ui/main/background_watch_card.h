// The card that offers background watching (the agent's periodic scans).
// It decides itself whether it shows anything; until the background-
// watching work fills it in it never does, even for a forced preview.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"

namespace brevane::model {
class AgentController;
}

namespace brevane::ui {

class BackgroundWatchCard : public QWidget {
  Q_OBJECT

 public:
  BackgroundWatchCard(model::AgentController& agent, kit::Tokens::Palette t,
                      QWidget* parent = nullptr);

  // Whether the card has anything to offer.
  bool shows() const { return false; }
  QSize sizeHint() const override { return {0, 0}; }

 private:
  model::AgentController& agent_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
