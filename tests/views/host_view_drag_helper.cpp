// The Full Disk Access drag panel's content, with this program standing in
// for both the app and the agent's copy. It reports its
// close control ("button Close X Y 1") and each click of it ("closed").
#include <QCoreApplication>
#include <QVBoxLayout>
#include <cstdio>

#include "app/chart/tokens.h"
#include "app/ui/main/fda_drag_panel.h"
#include "host_views.h"

namespace brevane::views {
namespace {

class DragHelperHost : public QWidget {
 public:
  DragHelperHost() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ui::FDADragHelperView(
        QCoreApplication::applicationFilePath(),
        QCoreApplication::applicationFilePath(),
        [] {
          std::puts("closed");
          std::fflush(stdout);
        },
        kit::Tokens::dark, this);
    layout->addWidget(view, 0, Qt::AlignLeft | Qt::AlignTop);
    for (QWidget* w : view->findChildren<QWidget*>()) {
      if (w->accessibleName() != "Close") continue;
      const QPoint at = w->mapTo(this, w->rect().center());
      std::printf("button Close %d %d 1\n", at.x(), at.y());
      std::fflush(stdout);
    }
  }
};

const bool dragHelperRegistered = RegisterHostView(
    "drag-helper",
    [](const HostOptions&) { return std::make_unique<DragHelperHost>(); });

}  // namespace
}  // namespace brevane::views
