#include "app/ui/main/background_watch_card.h"

#include "app/model/agent_controller.h"

namespace brevane::ui {

BackgroundWatchCard::BackgroundWatchCard(model::AgentController& agent,
                                         kit::Tokens::Palette t,
                                         QWidget* parent)
    : QWidget(parent), agent_(agent), t_(t) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setVisible(shows());
}

}  // namespace brevane::ui
