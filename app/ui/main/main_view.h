// The root view of the main window: the rows from the top bar down to the
// history or time bar, the chart area between them, and the window's two
// sheets (the explain panel and the permissions review). It keeps nothing
// of its own: which rows show and what fills the chart area follow from
// the app model and the interactive flag at every change the model
// publishes. The live window builds it interactive; an off-screen render
// builds it with interactive false, and then it presents no sheet, shows
// no update banner and hands the flag on to every row that takes one.
#pragma once

#include <QWidget>
#include <memory>

#include "app/ui/main/chart_area.h"
#include "app/ui/style/view_env.h"

class QVBoxLayout;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class CulpritsStrip;
class MainSheets;
class RowGate;
class TopBar;
class UpdateBanner;

// The model's message on one line in the accent colour, cut at the end
// when it is wider than the window.
class MessageLine : public QWidget {
  Q_OBJECT

 public:
  explicit MessageLine(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  // The text as drawn at the line's width.
  QString shown() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

class MainView : public QWidget {
  Q_OBJECT

 public:
  // The heights of the rows that have one.
  static constexpr int kTopBarHeight = 48;
  static constexpr int kStripHeight = 22;
  static constexpr int kCrumbsHeight = 18;
  static constexpr int kBarHeight = 34;
  static constexpr int kSpacing = 10;

  MainView(model::AppModel& model, bool interactive, ViewEnv env = {},
           QWidget* parent = nullptr);
  ~MainView() override;

  bool interactive() const { return interactive_; }
  ChartArea& chartArea() const { return *chartArea_; }
  // The rows, for tests and the window's host; hidden rows stay in place.
  TopBar& topBar() const { return *topBar_; }
  CulpritsStrip& strip() const { return *strip_; }
  QWidget& crumbs() const { return *crumbs_; }
  MessageLine& messageLine() const { return *message_; }
  // The rows that decide themselves whether they show, each behind the
  // gate the window opens.
  RowGate& unmeasuredRow() const { return *unmeasured_; }
  RowGate& neverScannedRow() const { return *neverScanned_; }
  RowGate& permissionsBanner() const { return *banner_; }
  RowGate& backgroundWatchCard() const { return *watchCard_; }
  QWidget& historyBar() const { return *historyBar_; }
  QWidget& timeBar() const { return *timeBar_; }
  // The update banner's overlay; none off screen.
  UpdateBanner* updateBanner() const { return updateBanner_; }
  MainSheets& sheets() const { return *sheets_; }

  // The rows' visibility as the model stands, without a window.
  struct Rows {
    bool strip = false;
    bool message = false;
    bool noticeRows = false;
    bool permissionsBanner = false;
    bool backgroundWatchCard = false;
    bool historyBar = false;
  };
  static Rows rows(const model::AppModel& model, bool interactive);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void placeUpdateBanner();

  model::AppModel& model_;
  const bool interactive_;
  QVBoxLayout* stack_ = nullptr;
  TopBar* topBar_ = nullptr;
  CulpritsStrip* strip_ = nullptr;
  QWidget* crumbs_ = nullptr;
  MessageLine* message_ = nullptr;
  ChartArea* chartArea_ = nullptr;
  RowGate* unmeasured_ = nullptr;
  RowGate* neverScanned_ = nullptr;
  RowGate* banner_ = nullptr;
  RowGate* watchCard_ = nullptr;
  QWidget* historyBar_ = nullptr;
  QWidget* timeBar_ = nullptr;
  UpdateBanner* updateBanner_ = nullptr;
  std::unique_ptr<MainSheets> sheets_;
};

}  // namespace brevane::ui
