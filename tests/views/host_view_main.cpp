// The whole main window over the real engine (--root DIR, else the disk
// view). It reports, one line each on standard output, what a test
// driving it checks and where to click: each tree's root ("tree NAME"),
// the focus ("focus NAME"), the forecast flag ("forecast 0|1"), the
// explain sheet ("explain 0|1"), every dialog or menu that shows or hides
// ("shown CLASS TITLE", "hidden CLASS", "active CLASS"; the drag panel
// too), and after each change the clickable crumbs ("crumb NAME X Y"), the
// chart area ("chart X Y W H") and every widget with a help text ("help
// TEXT X Y"), in window coordinates; the permissions review's stage
// ("review overview", "review step 1 of 3", "review summary", "review
// none") and, after each change, each visible button of the review and the
// banner ("button TEXT X Y 1|0", 1 when enabled), in the coordinates of the
// button's window. Each is followed by "still" once the chart rests.
#include <QApplication>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/chart/breadcrumb_bar.h"
#include "app/ui/main/fda_drag_panel.h"
#include "app/ui/main/main_view.h"
#include "app/ui/main/permissions_banner.h"
#include "app/ui/main/permissions_review.h"
#include "app/ui/style/panel_button.h"
#include "host_model.h"
#include "host_still.h"
#include "host_views.h"
#include "host_window_report.h"

namespace brevane::views {
namespace {

std::string MainAt(const QPoint& p) {
  return std::to_string(p.x()) + " " + std::to_string(p.y());
}

class MainHost : public QWidget {
 public:
  explicit MainHost(const HostOptions& options)
      : model_(StartHostModel(options)), still_(*this, *model_) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    model_->makeFdaPanel = [] { return std::make_unique<ui::FDADragPanel>(); };
    view_ = new ui::MainView(*model_, true, ui::ViewEnv{}, this);
    layout->addWidget(view_);
    using M = model::AppModel;
    connect(model_.get(), &M::treeChanged, this, [this] {
      still_.say("tree " +
                 (model_->tree() ? nameOf(model_->tree()->root) : ""));
      placesLater();
    });
    connect(model_.get(), &M::focusIDChanged, this, [this] {
      still_.say("focus " + nameOf(model_->focusID()));
      placesLater();
    });
    connect(model_.get(), &M::showForecastChanged, this, [this] {
      still_.say(std::string("forecast ") +
                 (model_->showForecast() ? "1" : "0"));
    });
    connect(model_.get(), &M::explainSheetChanged, this, [this] {
      still_.say(std::string("explain ") +
                 (model_->explainSheet() ? "1" : "0"));
    });
    for (auto signal : {&M::reviewChanged, &M::decidingChanged,
                        &M::privacyBannerChanged, &M::privacyChanged}) {
      connect(model_.get(), signal, this, [this] { reviewLater(); });
    }
    SettleOnFirstTree(*this, *model_);
  }

 private:
  std::string nameOf(const std::string& id) const {
    const kit::VNode* node =
        model_->tree() ? model_->tree()->node(id) : nullptr;
    return node ? node->name.str() : id;
  }

  // After the review's page and the banner have been rebuilt and laid out.
  void reviewLater() {
    QTimer::singleShot(50, this, [this] { sayReview(); });
  }

  void sayReview() {
    // Inline in this window, or in the sheet's.
    ui::PermissionsReview* review = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
      for (auto* page : top->findChildren<ui::PermissionsReview*>()) {
        if (page->isVisible()) review = page;
      }
    }
    std::string report = review ? review->stage().toStdString() : "review none";
    std::vector<ui::PanelButton*> buttons;
    if (review) buttons = review->buttons();
    for (auto* banner : findChildren<ui::PermissionsBanner*>()) {
      if (!banner->isVisible()) continue;
      for (ui::PanelButton* b : banner->buttons()) buttons.push_back(b);
    }
    for (ui::PanelButton* b : buttons) {
      if (!b->isVisible()) continue;
      report += "\nbutton " + b->title().toStdString() + " " +
                MainAt(b->mapTo(b->window(), b->rect().center())) + " " +
                (b->isEnabled() ? "1" : "0");
    }
    // Several changes at once make one report.
    if (report == lastReview_) return;
    lastReview_ = report;
    still_.say(report);
  }

  // After the layout has followed the change.
  void placesLater() {
    QTimer::singleShot(50, this, [this] { sayPlaces(); });
  }

  void sayPlaces() {
    const auto* bar = view_->findChild<ui::BreadcrumbBar*>();
    if (bar != nullptr) {
      for (const ui::BreadcrumbBar::Piece& piece :
           ui::BreadcrumbBar::layout(*model_, bar->height())) {
        if (!piece.clickable) continue;
        still_.say("crumb " + piece.text.toStdString() + " " +
                   MainAt(bar->mapTo(this, piece.rect.center().toPoint())));
      }
    }
    QWidget& chart = view_->chartArea();
    still_.say("chart " + MainAt(chart.mapTo(this, QPoint(0, 0))) + " " +
               MainAt(QPoint(chart.width(), chart.height())));
    for (QWidget* widget : view_->findChildren<QWidget*>()) {
      if (widget->toolTip().isEmpty() || !widget->isVisibleTo(this)) continue;
      // The tip's own text, without the markup that keeps it literal.
      const QString help =
          QTextDocumentFragment::fromHtml(widget->toolTip()).toPlainText();
      still_.say("help " + help.toStdString() + " " +
                 MainAt(widget->mapTo(this, widget->rect().center())));
    }
  }

  std::unique_ptr<model::AppModel> model_;
  StillReport still_;
  WindowReport windows_{*this, still_};
  ui::MainView* view_ = nullptr;
  std::string lastReview_;
};

const bool mainRegistered =
    RegisterHostView("main", [](const HostOptions& options) {
      return std::make_unique<MainHost>(options);
    });

}  // namespace
}  // namespace brevane::views
