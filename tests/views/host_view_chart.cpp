// The chart of the main window over the real engine: --root DIR or --disk
// choose what it loads, --mode how it draws it. It reports, one line each
// on standard output, what a test driving it checks: each tree's root, the
// focus, cursor and hover (by name), every menu that opens and every menu
// choice, each followed by "still" once the chart rests.
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/chart/instrument_view.h"
#include "app/ui/style/theme.h"
#include "host_model.h"
#include "host_still.h"
#include "host_views.h"

namespace brevane::views {
namespace {

class ChartHost : public QWidget {
 public:
  explicit ChartHost(const HostOptions& options)
      : model_(StartHostModel(options)), still_(*this, *model_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ui::InstrumentView(*model_, true, this);
    layout->addWidget(view_);
    setFocusProxy(view_);
    using M = model::AppModel;
    connect(model_.get(), &M::treeChanged, this, [this] {
      still_.say("tree " +
                 (model_->tree() ? nameOf(model_->tree()->root) : ""));
    });
    connect(model_.get(), &M::focusIDChanged, this,
            [this] { still_.say("focus " + nameOf(model_->focusID())); });
    connect(model_.get(), &M::cursorIDChanged, this, [this] {
      still_.say("cursor " + nameOf(model_->cursorID().value_or("")));
    });
    connect(model_.get(), &M::hoverIDChanged, this, [this] {
      still_.say("hover " + nameOf(model_->hoverID().value_or("")));
    });
    connect(view_, &ui::InstrumentView::menuChosen, this,
            [this](ui::ChartMenuItem::Kind kind, const std::string& id) {
              still_.say("chose " + std::to_string(static_cast<int>(kind)) +
                         " " + nameOf(id));
            });
    SettleOnFirstTree(*this, *model_);
    qApp->installEventFilter(this);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ui::Theme::background());
  }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* menu = qobject_cast<QMenu*>(watched)) {
        still_.say("menu " + std::to_string(menu->actions().size()));
      }
    }
    return false;
  }

 private:
  std::string nameOf(const std::string& id) const {
    const kit::VNode* node =
        model_->tree() ? model_->tree()->node(id) : nullptr;
    return node ? node->name.str() : id;
  }

  std::unique_ptr<model::AppModel> model_;
  StillReport still_;
  ui::InstrumentView* view_ = nullptr;
};

const bool chartRegistered =
    RegisterHostView("chart", [](const HostOptions& options) {
      return std::make_unique<ChartHost>(options);
    });

}  // namespace
}  // namespace brevane::views
