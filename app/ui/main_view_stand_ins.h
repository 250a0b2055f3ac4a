// An empty explain panel with the panel's constructor, so the window can
// present its sheet now; it goes when the real panel arrives.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "kit/tokens.h"
#include "model/explain_sheet.h"

namespace brevane::ui::stand_in {

class ExplainPanel : public QWidget {
 public:
  ExplainPanel(model::ExplainSheet, double, double,
               std::optional<std::function<void()>>, kit::Tokens::Palette,
               QWidget* parent = nullptr)
      : QWidget(parent) {}
  // The sheet has a window's size, as the panel will.
  QSize sizeHint() const override { return {560, 360}; }
};

}  // namespace brevane::ui::stand_in
