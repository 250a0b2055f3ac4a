// The chevron beside "Scan now" that opens the scan-level menu (the
// throttle levels, incremental or full). Where the views may not open the
// desktop's menus (an off-screen render) it is the chevron picture alone:
// 16 px wide, half opacity when its host disables it, no action.
#pragma once

#include <QAbstractButton>

#include "app/chart/tokens.h"
#include "app/ui/style/view_env.h"

class QMenu;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ScanLevelMenu : public QAbstractButton {
  Q_OBJECT

 public:
  ScanLevelMenu(model::AppModel& model, ViewEnv env, kit::Tokens::Palette t,
                QWidget* parent = nullptr);

  // The menu filled afresh from the model; none where menus are not
  // allowed. open() shows it under the chevron.
  QMenu* menu();
  void open();
  // The chevron's opacity as drawn now.
  double chevronOpacity() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  model::AppModel& model_;
  const ViewEnv env_;
  const kit::Tokens::Palette t_;
  QMenu* menu_ = nullptr;
};

}  // namespace brevane::ui
