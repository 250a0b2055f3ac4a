// The scan views in a real window: the top bar's scan slot at the top
// right, the chart area (the empty root, the scan loader or the chart) and
// the two notice rows under it, over a live model of the real engine. It
// reports on standard output what a driving test needs: the scan state
// ("scan on MODE THROTTLE DONE", "scan off") and then which content the
// chart area shows ("area empty|loader|chart"), where each control's
// middle lies in the window ("at NAME X Y", every 300 ms, so a test always
// finds them fresh after the change it waits for) and, while the level
// menu is open, where each of its items lies ("menu-item X Y TEXT").
#include <QAction>
#include <QMenu>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/model/app_model.h"
#include "app/ui/chart/instrument_view.h"
#include "app/ui/scan/empty_root.h"
#include "app/ui/scan/never_scanned_row.h"
#include "app/ui/scan/scan_capsule.h"
#include "app/ui/scan/scan_level_menu.h"
#include "app/ui/scan/scan_loader.h"
#include "app/ui/scan/scan_now_button.h"
#include "app/ui/scan/unmeasured_row.h"
#include "app/ui/style/panel_button.h"
#include "app/ui/style/token_palette.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

void ScanHostReport(const QString& line) {
  std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
  std::fflush(stdout);
}

class ScanHost : public QWidget {
 public:
  explicit ScanHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    const kit::Tokens::Palette& t = kit::Tokens::dark;
    ui::TakeTokenPalette(*this, t);
    setAutoFillBackground(true);
    content_ = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(content_);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(10);

    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    slot_ = new ui::ScanNowButton(*model_, true, t, ui::ViewEnv{}, content_);
    bar->addWidget(slot_);
    column->addLayout(bar);

    area_ = new QStackedLayout();
    empty_ = new ui::EmptyRoot(*model_, t, ui::ViewEnv{}, content_);
    area_->addWidget(empty_);
    loaderHolder_ = new QWidget(content_);
    new QVBoxLayout(loaderHolder_);
    area_->addWidget(loaderHolder_);
    area_->addWidget(new ui::InstrumentView(*model_, true, content_));
    column->addLayout(area_, 1);
    column->addWidget(new ui::UnmeasuredRow(*model_, t, content_));
    column->addWidget(new ui::NeverScannedRow(*model_, t, content_));

    connect(model_.get(), &model::AppModel::scanChanged, this, [this] {
      const std::optional<model::ScanState>& scan = model_->scan();
      ScanHostReport(
          scan ? QStringLiteral("scan on %1 %2 %3")
                     .arg(QString::fromStdString(scan->mode.value_or("-")))
                     .arg(QString::fromUtf8(kit::rawValue(scan->throttle)))
                     .arg(scan->done)
               : QStringLiteral("scan off"));
    });
    for (auto changed :
         {&model::AppModel::scanChanged, &model::AppModel::treeChanged,
          &model::AppModel::noIndexChanged}) {
      connect(model_.get(), changed, this, &ScanHost::follow);
    }
    for (ui::ScanLevelMenu* levels : {&slot_->levels(), &empty_->levels()}) {
      connect(levels, &QAbstractButton::clicked, this, [this, levels] {
        // The menu pops up from the click; its items are placed then.
        QTimer::singleShot(300, this, [levels] { ReportMenu(*levels); });
      });
    }
    auto* places = new QTimer(this);
    connect(places, &QTimer::timeout, this, &ScanHost::reportPlaces);
    places->start(300);
    follow();
    SettleOnFirstTree(*this, *model_);
  }
  ~ScanHost() override { delete content_; }

 private:
  // Which content the chart area shows: the loader over no tree, the
  // empty root without an index, else the chart.
  void follow() {
    QString area = "chart";
    if (model_->showsBigLoader()) {
      area = "loader";
      if (!loader_) {
        loader_ = new ui::ScanLoader(*model_, *model_->scan(), true,
                                     kit::Tokens::dark, loaderHolder_);
        loaderHolder_->layout()->addWidget(loader_);
        loaderHolder_->layout()->setAlignment(loader_, Qt::AlignCenter);
      }
      area_->setCurrentWidget(loaderHolder_);
    } else {
      // The card holds its own copy of the scan; a new scan makes a new one.
      if (loader_) {
        loader_->hide();
        loader_->deleteLater();
        loader_ = nullptr;
      }
      if (!model_->tree() && model_->noIndex()) {
        area = "empty";
        area_->setCurrentWidget(empty_);
      } else {
        area_->setCurrentIndex(2);
      }
    }
    if (area != area_name_) {
      area_name_ = area;
      ScanHostReport("area " + area);
    }
  }

  void place(const QString& name, const QWidget& widget) {
    if (!widget.isVisible()) return;
    const QPoint at = widget.mapTo(this, widget.rect().center());
    ScanHostReport(
        QStringLiteral("at %1 %2 %3").arg(name).arg(at.x()).arg(at.y()));
  }

  void reportPlaces() {
    place("scan-now", slot_->scanNow());
    place("chevron", slot_->levels());
    place("cross", slot_->capsule().cancelCross());
    place("empty-scan-now", empty_->scanNow());
    place("empty-chevron", empty_->levels());
    if (loader_) place("cancel", loader_->cancelButton());
    ScanHostReport("placed");
  }

  static void ReportMenu(ui::ScanLevelMenu& levels) {
    QMenu* menu = levels.findChild<QMenu*>();
    if (menu == nullptr || !menu->isVisible()) return;
    for (QAction* action : menu->actions()) {
      if (action->isSeparator()) continue;
      const QPoint at =
          menu->mapToGlobal(menu->actionGeometry(action).center());
      ScanHostReport(QStringLiteral("menu-item %1 %2 %3")
                         .arg(at.x())
                         .arg(at.y())
                         .arg(action->text()));
    }
  }

  std::unique_ptr<model::AppModel> model_;
  QWidget* content_ = nullptr;
  ui::ScanNowButton* slot_ = nullptr;
  QStackedLayout* area_ = nullptr;
  ui::EmptyRoot* empty_ = nullptr;
  QWidget* loaderHolder_ = nullptr;
  ui::ScanLoader* loader_ = nullptr;
  QString area_name_;
};

const bool scanRegistered =
    RegisterHostView("scan", [](const HostOptions& options) {
      return std::make_unique<ScanHost>(options);
    });

}  // namespace
}  // namespace brevane::views
