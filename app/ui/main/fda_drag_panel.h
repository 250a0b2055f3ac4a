// The Full Disk Access drag panel: a small dark tool window, 24 px in from
// the bottom-right corner of the available screen, that floats on top
// without taking the focus and offers the app (and the agent's copy of the
// engine, when it exists) as icons to drag into the system's list. The
// model shows and hides it through FDADragPanelController; its one close
// control is the view's own cross.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/chart/tokens.h"
#include "app/state/privacy_state.h"

namespace brevane::ui {

// The panel's content, 340 px wide.
class FDADragHelperView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 340;
  FDADragHelperView(const QString& appPath,
                    const std::optional<QString>& agentPath,
                    std::function<void()> onClose, kit::Tokens::Palette t,
                    QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::Tokens::Palette t_;
};

class FDADragPanel : public model::FDADragPanelController {
 public:
  ~FDADragPanel() override;
  // A second show while the panel is up only raises it where it is.
  void show(const std::string& appPath,
            const std::optional<std::string>& agentPath) override;
  void hide() override;
  QWidget* window() const { return window_; }

 private:
  QPointer<QWidget> window_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace brevane::ui
