#include "app/ui/main/permissions_banner.h"

namespace brevane::ui {

PermissionsBanner::PermissionsBanner(model::AppModel& model,
                                     kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), t_(t) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setVisible(shows());
}

}  // namespace brevane::ui
