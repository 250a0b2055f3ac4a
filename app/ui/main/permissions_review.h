// The privacy permissions review: inline in the chart area while the
// decision runs, or as the main window's sheet. It draws the model's
// review value, 560 px wide: the overview (what the app can see and the
// two routes), one step at a time, or the summary. It holds no state of
// its own: every change of the model rebuilds the page, and every button
// calls the model's review flow or moves the review value on.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "app/chart/tokens.h"
#include "app/privacy/privacy_review.h"

class QVBoxLayout;

namespace brevane::model {
class AppModel;
}

namespace brevane::ui {

class PanelButton;

class PermissionsReview : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kWidth = 560;

  // inlineReview: shown in the chart area (true) or as a sheet (false).
  PermissionsReview(model::AppModel& model, bool inlineReview,
                    kit::Tokens::Palette t, QWidget* parent = nullptr);

  bool inlineShown() const { return inlineShown_; }
  // "review overview", "review step 1 of 3", "review summary" or
  // "review none".
  QString stage() const;
  // The page's buttons and texts, in order, as shown.
  std::vector<PanelButton*> buttons() const;
  QStringList texts() const;
  // The overview's title for the model's state.
  static QString title(const model::AppModel& model);
  // The overview's "Allow Folders One by One…" is enabled.
  static bool foldersOffered(const kit::PrivacyReview& review);
  // Rebuilds the page from the model.
  void refresh();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void overview(const kit::PrivacyReview& review);
  void step(const kit::PrivacyReview& review, std::size_t index);
  void summary(const kit::PrivacyReview& review);
  QWidget* appTile();
  // Moves the model's review on with change and stores it back.
  void moveOn(const std::function<void(kit::PrivacyReview&)>& change);

  model::AppModel& model_;
  const bool inlineShown_;
  const kit::Tokens::Palette t_;
  QWidget* content_ = nullptr;
  QVBoxLayout* page_ = nullptr;
};

}  // namespace brevane::ui
