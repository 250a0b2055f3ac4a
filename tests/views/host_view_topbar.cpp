// The main window's two top rows over a live model: the top bar and, once
// the model holds growth reports, the growth strip under it, placed as the
// main window places them (padded 22 px left and right, 12 px at the top,
// 10 px apart). It reports the window's measured frames ("frame NAME X Y W
// H") and where the status and folder buttons are ("status X Y W H",
// "folder X Y W H") once the model's status has arrived, and "forecast 1"
// or "forecast 0" whenever the forecast's flag changes.
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/ui/style/app_palette.h"
#include "app/ui/style/measured.h"
#include "app/ui/top/culprits_strip.h"
#include "app/ui/top/forecast_status_button.h"
#include "app/ui/top/top_bar.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

void TopBarHostSay(const std::string& what, const QRect& r) {
  std::printf("%s %d %d %d %d\n", what.c_str(), r.x(), r.y(), r.width(),
              r.height());
  std::fflush(stdout);
}

class TopBarHost : public QWidget {
 public:
  explicit TopBarHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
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
      std::printf("forecast %d\n", model_->showForecast() ? 1 : 0);
      std::fflush(stdout);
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
      TopBarHostSay("frame " + name, frame);
    }
    const QWidget& status = bar_->status();
    TopBarHostSay("status", QRect(status.mapTo(this, QPoint()), status.size()));
    const QWidget& folder = bar_->folderButton();
    TopBarHostSay("folder", QRect(folder.mapTo(this, QPoint()), folder.size()));
  }

  std::unique_ptr<model::AppModel> model_;
  ui::TopBar* bar_;
  ui::CulpritsStrip* strip_;
};

const bool topBarRegistered =
    RegisterHostView("topbar", [](const HostOptions& options) {
      return std::make_unique<TopBarHost>(options);
    });

}  // namespace
}  // namespace brevane::views
