// The tray's panel over the real engine. After each change of the model it
// reports each visible button ("button TEXT X Y 1|0", 1 when enabled).
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/chart/tokens.h"
#include "app/ui/main/menu_bar_panel.h"
#include "app/ui/style/panel_button.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

class PanelHost : public QWidget {
 public:
  explicit PanelHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    panel_ = new ui::MenuBarPanel(*model_, true, {}, kit::Tokens::dark, this);
    layout->addWidget(panel_, 0, Qt::AlignLeft | Qt::AlignTop);
    using M = model::AppModel;
    for (auto signal : {&M::availChanged, &M::scanChanged, &M::decidingChanged,
                        &M::privacyChanged}) {
      connect(model_.get(), signal, this, [this] {
        QTimer::singleShot(50, this, [this] { sayButtons(); });
      });
    }
    SettleOnFirstTree(*this, *model_);
  }

 private:
  void sayButtons() {
    std::string report;
    for (ui::PanelButton* b : panel_->buttons()) {
      if (!b->isVisible()) continue;
      const QPoint at = b->mapTo(this, b->rect().center());
      report += "button " + b->title().toStdString() + " " +
                std::to_string(at.x()) + " " + std::to_string(at.y()) + " " +
                (b->isEnabled() ? "1" : "0") + "\n";
    }
    if (report == last_) return;
    last_ = report;
    std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
  }

  // The view works on the model: the model goes last.
  std::unique_ptr<model::AppModel> model_;
  ui::MenuBarPanel* panel_ = nullptr;
  std::string last_;
};

const bool panelRegistered =
    RegisterHostView("panel", [](const HostOptions& options) {
      return std::make_unique<PanelHost>(options);
    });

}  // namespace
}  // namespace brevane::views
