// The history views around a live chart: a View menu with the history
// commands, a text field, the path bar and change legend, the chart with
// the viewing chip on its corner, and the history bar (or the time bar
// while no saved-scan history is loaded). It reports "history C S" (the
// compared and shown stops) on every change of the model's history and
// "field TEXT" whenever the text field changes, followed by where the
// handles sit ("handles COMPARE_X SHOWN_X Y") and, while the viewing chip
// shows, where its button is ("chip X Y"), in window coordinates.
#include <QAbstractButton>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "app/ui/chart/breadcrumb_bar.h"
#include "app/ui/chart/change_legend.h"
#include "app/ui/chart/instrument_view.h"
#include "app/ui/chart/viewing_chip.h"
#include "app/ui/history/history_bar_view.h"
#include "app/ui/history/history_commands.h"
#include "app/ui/history/time_bar.h"
#include "app/ui/style/app_palette.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

void HistoryHostSay(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// The chart with the chip over its bottom-right corner.
class HistoryChartArea : public QWidget {
 public:
  HistoryChartArea(model::AppModel& model, QWidget* parent)
      : QWidget(parent),
        chart_(new ui::InstrumentView(model, true, this)),
        chip_(new ui::ViewingChip(model, true, this)) {
    connect(&model, &model::AppModel::historyChanged, this,
            [this] { placeChip(); });
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    chart_->setGeometry(rect());
    placeChip();
  }

 private:
  void placeChip() {
    chip_->adjustSize();
    chip_->move(width() - chip_->width(), height() - chip_->height());
    chip_->raise();
    // Said after the history line of the same change.
    QTimer::singleShot(0, this, [this] {
      if (!chip_->isVisible()) return;
      const QPoint at =
          chip_->button()->mapTo(window(), chip_->button()->rect().center());
      HistoryHostSay("chip " + std::to_string(at.x()) + " " +
                     std::to_string(at.y()));
    });
  }
  ui::InstrumentView* chart_;
  ui::ViewingChip* chip_;
};

class HistoryHost : public QWidget {
 public:
  explicit HistoryHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    model::AppModel& model = *model_;
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(12, 0, 12, 0);
    rows->setSpacing(6);
    auto* menus = new QMenuBar(this);
    QMenu* view = menus->addMenu("View");
    new ui::HistoryCommands(model, *view);
    rows->setMenuBar(menus);

    auto* field = new QLineEdit(this);
    field->setAccessibleName("field");
    field->setPlaceholderText("a text field");
    // Typed into only once clicked: the window starts with the keys.
    field->setFocusPolicy(Qt::ClickFocus);
    connect(field, &QLineEdit::textChanged, this, [](const QString& text) {
      HistoryHostSay("field " + text.toStdString());
    });
    rows->addWidget(field);

    auto* crumbs = new QHBoxLayout();
    crumbs->setSpacing(12);
    crumbs->addWidget(new ui::BreadcrumbBar(model, this), 1);
    crumbs->addWidget(new ui::ChangeLegend(model, ui::ViewEnv{}, this));
    rows->addLayout(crumbs);
    rows->addWidget(new HistoryChartArea(model, this), 1);

    historyBar_ = new ui::HistoryBarView(model, true, this);
    timeBar_ = new ui::TimeBar(model, true, this);
    for (QWidget* bar : {static_cast<QWidget*>(historyBar_),
                         static_cast<QWidget*>(timeBar_)}) {
      bar->setFixedHeight(34);
      rows->addWidget(bar);
    }
    connect(&model, &model::AppModel::historyChanged, this,
            [this] { historyChanged(); });
    historyChanged();
    SettleOnFirstTree(*this, *model_);
  }

 protected:
  // The window's own background, from the dark tokens.
  void paintEvent(QPaintEvent*) override {
    QPainter(this).fillRect(rect(), ui::Colour(kit::Tokens::dark.bg));
  }

 private:
  void historyChanged() {
    const std::optional<kit::HistoryBar>& bar = model_->history();
    historyBar_->setVisible(bar.has_value());
    timeBar_->setVisible(!bar);
    if (!bar) return;
    HistoryHostSay("history " + std::to_string(bar->compare) + " " +
                   std::to_string(bar->showing));
    // After the layout has placed the bar.
    QTimer::singleShot(0, this, [this] { sayHandles(); });
  }

  void sayHandles() {
    const std::optional<kit::HistoryBar>& bar = model_->history();
    if (!bar) return;
    const std::vector<double> p = historyBar_->positions();
    const QRectF track = historyBar_->track();
    auto x = [&](int i) {
      return historyBar_
          ->mapTo(this,
                  QPointF(track.left() +
                              track.width() * p[static_cast<std::size_t>(i)],
                          track.center().y()))
          .toPoint();
    };
    HistoryHostSay("handles " + std::to_string(x(bar->compare).x()) + " " +
                   std::to_string(x(bar->showing).x()) + " " +
                   std::to_string(x(bar->showing).y()));
  }

  std::unique_ptr<model::AppModel> model_;
  ui::HistoryBarView* historyBar_;
  ui::TimeBar* timeBar_;
};

const bool historyRegistered =
    RegisterHostView("history", [](const HostOptions& options) {
      return std::make_unique<HistoryHost>(options);
    });

}  // namespace
}  // namespace brevane::views
