// The main window's two top rows over a live model: the top bar and, once
// the model holds growth reports, the growth strip under it, placed as the
// main window places them (padded 22 px left and right, 12 px at the top,
// 10 px apart). It reports the window's measured frames ("frame NAME X Y W
// H") and where the status and folder buttons are ("status X Y W H",
// "folder X Y W H") once the model's status has arrived, and "forecast 1"
// or "forecast 0" whenever the forecast's flag changes, and the dialogs
// it opens; each followed by "still" once the window rests.
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/measured.h"
#include "app/ui/top/culprits_strip.h"
#include "app/ui/top/forecast_status_button.h"
#include "app/ui/top/top_bar.h"
#include "host_model.h"
#include "host_still.h"
#include "host_views.h"
#include "host_window_report.h"

namespace brevane::views {
namespace {

std::string TopBarHostPlace(const std::string& what, const QRect& r) {
  return what + " " + std::to_string(r.x()) + " " + std::to_string(r.y()) +
         " " + std::to_string(r.width()) + " " + std::to_string(r.height());
}

class TopBarHost : public QWidget {
 public:
  explicit TopBarHost(const HostOptions& options)
      : model_(StartHostModel(options)), still_(*this, *model_) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(22, 12, 22, 14);
    rows->setSpacing(10);
    bar_ = new ui::TopBar(*model_, true, kit::Tokens::dark, {}, this);
    bar_->setFixedHeight(ui::TopBar::kHeight);
    ui::measured(*bar_, "topbar");
    rows->addWidget(bar_);
    strip_ = new ui::CulpritsStrip(*model_, true, this);
    strip_->setFixedHeight(ui::CulpritsStrip::kHeight);
    ui::measured(*strip_, "strip");
    rows->addWidget(strip_);
    rows->addStretch(1);
    using M = model::AppModel;
    connect(model_.get(), &M::culpritsChanged, this, [this] { follow(); });
    connect(model_.get(), &M::showForecastChanged, this, [this] {
      still_.say(std::string("forecast ") +
                 (model_->showForecast() ? "1" : "0"));
    });
    follow();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ui::Colour(kit::Tokens::dark.bg));
  }

 private:
  void follow() {
    strip_->setVisible(!model_->culprits().empty());
    if (model_->culprits().empty()) return;
    // Laid out once the event loop has run.
    QTimer::singleShot(300, this, [this] { report(); });
  }

  void report() {
    for (const auto& [name, frame] : ui::measureFrames(*this)) {
      still_.say(TopBarHostPlace("frame " + name, frame));
    }
    const QWidget& status = bar_->status();
    still_.say(TopBarHostPlace(
        "status", QRect(status.mapTo(this, QPoint()), status.size())));
    const QWidget& folder = bar_->folderButton();
    still_.say(TopBarHostPlace(
        "folder", QRect(folder.mapTo(this, QPoint()), folder.size())));
  }

  std::unique_ptr<model::AppModel> model_;
  StillReport still_;
  WindowReport windows_{*this, still_};
  ui::TopBar* bar_;
  ui::CulpritsStrip* strip_;
};

const bool topBarRegistered =
    RegisterHostView("topbar", [](const HostOptions& options) {
      return std::make_unique<TopBarHost>(options);
    });

}  // namespace
}  // namespace brevane::views
