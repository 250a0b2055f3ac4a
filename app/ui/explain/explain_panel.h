// What deleting one folder would free, for a folder the app model has
// explained: its name and path, the share picture, a delete preview with
// the pig, fact chips (git state, processes working inside, whether the
// sizes are exact), a one-sentence caption and the engine's full verdict.
// It never deletes anything: the preview only changes what it shows. The
// main window shows it as a sheet whose "Done" (and Return) calls close;
// an off-screen render passes no close and gets no "Done".
#pragma once

#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chart/tokens.h"
#include "app/state/explain_sheet.h"
#include "app/texts/explain_ribbon.h"

class QAbstractButton;
class QLabel;

namespace brevane::ui {

class PanelButton;
class PigView;
class SharePicture;

class ExplainPanel : public QWidget {
  Q_OBJECT

 public:
  // used and capacity are the disk's bytes (capacity 0 when unknown);
  // close may be empty. reducedMotion is asked when the preview turns (the
  // pig then changes at once); without it motion is not reduced.
  ExplainPanel(model::ExplainSheet sheet, double used, double capacity,
               std::function<void()> close, kit::Tokens::Palette t,
               QWidget* parent = nullptr,
               std::function<bool()> reducedMotion = {});

  // A path below a user folder ("/home/u/..." here, "/Users/u/..." as
  // the engine's fixtures write them) from "~/"; any other unchanged.
  static std::string tilde(std::string_view path);
  // The share picture's input; none without facts.
  static std::optional<kit::Instrument::ExplainInput> input(
      const model::ExplainSheet& sheet);
  // The fact chips as (name, value), in order.
  static std::vector<std::pair<std::string, std::string>> chips(
      const kit::ExplainFacts& facts);

  // The pig's fatness for the disk as the preview shows it.
  double pigFatness() const;
  // The row's size text: "frees ≈ 2 GB", or "freed 2 GB" in the preview.
  QString sizeTextFor(bool preview) const;
  // "The shared 3 GB stays, still used by ~/x." (preview, places only).
  std::optional<QString> sharedSentenceText() const;

  bool preview() const { return preview_; }
  void setPreview(bool preview);
  bool verdictShown() const { return verdict_; }
  void setVerdictShown(bool shown);

  // The parts the tests drive; the optional ones are null when absent.
  PanelButton* doneButton() const { return done_; }
  PanelButton* previewButton() const { return previewButton_; }
  QAbstractButton& verdictToggle() const { return *verdictToggle_; }
  SharePicture* sharePicture() const { return picture_; }
  PigView* pig() const { return pig_; }
  QLabel* sizeText() const { return sizeText_; }
  QLabel* sharedSentence() const { return sentence_; }
  QLabel& verdictText() const { return *verdictText_; }

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  const model::ExplainSheet sheet_;
  const std::optional<kit::Instrument::ExplainInput> input_;
  const double used_;
  const double capacity_;
  const std::function<void()> close_;
  const kit::Tokens::Palette t_;
  const std::function<bool()> reducedMotion_;
  // The pig glides to its new fatness when the preview turns.
  QVariantAnimation pigGlide_;
  bool preview_ = false;
  bool verdict_ = false;

  PanelButton* done_ = nullptr;
  PanelButton* previewButton_ = nullptr;
  QAbstractButton* verdictToggle_ = nullptr;
  SharePicture* picture_ = nullptr;
  PigView* pig_ = nullptr;
  QLabel* sizeText_ = nullptr;
  QLabel* sentence_ = nullptr;
  QLabel* verdictText_ = nullptr;
};

}  // namespace brevane::ui
