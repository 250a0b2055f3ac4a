// Inside the explain panel: how a folder's blocks divide into the part only
// it holds (what deleting it frees, filled) and the part it shares with
// other places through hard links and clones (hatched), with one bar per
// sharing place below (the first five), a ribbon from each place's stretch
// of the shared part down to its slice, and dimension brackets with size
// labels above the folder bar. While the panel previews the delete, the
// folder bar loses its own part and that part's label. A picture only: it
// takes no input and is one element, read as the panel's caption, to
// assistive technology.
#pragma once

#include <QWidget>

#include "app/chart/tokens.h"
#include "app/texts/explain_ribbon.h"

class QPainter;

namespace brevane::ui {

class SharePicture : public QWidget {
  Q_OBJECT

 public:
  SharePicture(kit::Instrument::ExplainInput input, bool preview,
               kit::Tokens::Palette t, QWidget* parent = nullptr);

  // The height the panel gives the picture: 22 px below its last bar.
  static int heightFor(const kit::Instrument::ExplainInput& input);
  // Draws the picture into a size x height area from (0, 0).
  static void paint(QPainter& painter, QSizeF size,
                    const kit::Instrument::ExplainInput& input, bool preview,
                    const kit::Tokens::Palette& t);

  const kit::Instrument::ExplainInput& input() const { return input_; }
  bool preview() const { return preview_; }
  void setPreview(bool preview);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const kit::Instrument::ExplainInput input_;
  bool preview_;
  const kit::Tokens::Palette t_;
};

}  // namespace brevane::ui
