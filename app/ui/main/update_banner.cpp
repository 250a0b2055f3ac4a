#include "app/ui/main/update_banner.h"

#include "app/state/update_controller.h"

namespace brevane::ui {

UpdateBanner::UpdateBanner(model::UpdateController* updates, QWidget* parent)
    : QWidget(parent),
      updates_(updates != nullptr ? *updates
                                  : model::UpdateController::shared()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setVisible(shows());
}

}  // namespace brevane::ui
