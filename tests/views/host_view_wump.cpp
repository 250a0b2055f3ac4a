// The pig of blocks over the real engine (BREVANE_FAKE_DATA_VOLUME sets how
// full the disk is), moving as in the main window. It prints "caption
// TEXT" whenever the caption changes and, once laid out, "chip LABEL X Y"
// with each chip's centre on the screen; it is settled once the model's
// first status has arrived.
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/model/app_model.h"
#include "app/ui/pig/horizon_chips.h"
#include "app/ui/pig/voxel_wump_view.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

class WumpHost : public QWidget {
 public:
  explicit WumpHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    auto* fill = new QVBoxLayout(this);
    fill->setContentsMargins(0, 0, 0, 0);
    view_ = new ui::VoxelWumpView(*model_, true, kit::Tokens::dark, this);
    fill->addWidget(view_);
    setProperty("settled", false);
    using M = model::AppModel;
    for (auto changed : {&M::capacityChanged, &M::availChanged,
                         &M::wumpHorizonChanged, &M::forecastChanged}) {
      connect(model_.get(), changed, this, [this] { follow(); });
    }
    // The caption also follows the pig's own fall, found when it paints.
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this] { follow(); });
    poll->start(100);
  }

 private:
  void follow() {
    if (view_->caption() != said_) {
      said_ = view_->caption();
      std::printf("caption %s\n", said_.toStdString().c_str());
      std::fflush(stdout);
    }
    if (model_->capacity() && !property("settled").toBool()) {
      setProperty("settled", true);
      // Laid out once the event loop has run.
      QTimer::singleShot(300, this, [this] { reportChips(); });
    }
  }

  void reportChips() {
    for (const ui::HorizonChip* chip : view_->chips().chips()) {
      const QPoint centre = chip->mapToGlobal(chip->rect().center());
      std::printf("chip %s %d %d\n", chip->text().toStdString().c_str(),
                  centre.x(), centre.y());
    }
    std::fflush(stdout);
  }

  // The view works on the model: the model goes last.
  std::unique_ptr<model::AppModel> model_;
  ui::VoxelWumpView* view_;
  QString said_;
};

const bool wumpRegistered =
    RegisterHostView("wump", [](const HostOptions& options) {
      return std::make_unique<WumpHost>(options);
    });

}  // namespace
}  // namespace brevane::views
