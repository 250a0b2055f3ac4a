#include "app/ui/main/permissions_review.h"

namespace brevane::ui {

PermissionsReview::PermissionsReview(model::AppModel& model, bool inlineReview,
                                     kit::Tokens::Palette t, QWidget* parent)
    : QWidget(parent), model_(model), inlineShown_(inlineReview), t_(t) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

}  // namespace brevane::ui
