// The main window's chart area: one content chosen from the app model (the
// permissions review while it is being decided, the voxel mascot, the
// empty root or the chart), the scan loader over it while a scan runs with
// no tree yet, the viewing chip in its bottom-right corner, all on the
// surface colour inside a 1 pt rule.
//
// A content keeps its widget while it stays chosen and gets a fresh one
// when it returns, so the chart's focus and the mascot's motion start anew
// after the other content was shown.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"
#include "app/ui/style/view_env.h"

class QGridLayout;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class ScanLoader;
class ViewingChip;

class ChartArea : public QWidget {
  Q_OBJECT

 public:
  enum class Content { review, wump, emptyRoot, chart };

  // What fills the area: the first that applies, in this order.
  static Content contentFor(const model::AppModel& model);
  // Whether the scan loader lies over the content.
  static bool showsLoader(const model::AppModel& model);

  ChartArea(model::AppModel& model, bool interactive, ViewEnv env,
            QWidget* parent = nullptr);

  Content content() const { return content_; }
  QWidget& contentWidget() const { return *contentWidget_; }
  // The loader while it shows, else none.
  ScanLoader* loader() const { return loader_; }
  ViewingChip& chip() const { return *chip_; }

  // Follows the model: a new content or loader when the choice changed.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* makeContent(Content content, bool chartInteractive);
  void restack();

  model::AppModel& model_;
  const bool interactive_;
  const ViewEnv env_;
  QGridLayout* layers_ = nullptr;
  Content content_ = Content::chart;
  // The chart's own flag: off while a scan runs with no tree to point at.
  bool chartInteractive_ = false;
  QWidget* contentWidget_ = nullptr;
  ScanLoader* loader_ = nullptr;
  ViewingChip* chip_ = nullptr;
  QWidget* stroke_ = nullptr;
};

}  // namespace brevane::ui
