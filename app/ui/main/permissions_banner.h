// The main window's banner about folders a scan left unmeasured for lack
// of permission. It decides itself whether it shows anything; nothing
// withholds permission on this platform yet, so for now it never does.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PermissionsBanner : public QWidget {
  Q_OBJECT

 public:
  PermissionsBanner(model::AppModel& model, kit::Tokens::Palette t,
                    QWidget* parent = nullptr);

  // Whether the banner has anything to say.
  bool shows() const { return false; }
  QSize sizeHint() const override { return {0, 0}; }

 private:
  model::AppModel& model_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
