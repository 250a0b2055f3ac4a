// The privacy permissions review: inline in the chart area while the
// review is being decided, or as the main window's sheet. Nothing on this
// platform asks for consent, so for now the review has nothing to show;
// the settings-and-permissions work fills it in.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PermissionsReview : public QWidget {
  Q_OBJECT

 public:
  // inlineReview: shown in the chart area (true) or as a sheet (false).
  PermissionsReview(model::AppModel& model, bool inlineReview,
                    kit::Tokens::Palette t, QWidget* parent = nullptr);

  bool inlineShown() const { return inlineShown_; }
  QSize sizeHint() const override { return {0, 0}; }

 private:
  model::AppModel& model_;
  const bool inlineShown_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
