// A stand-in for the panels' shared button style until that style lands:
// a 12 pt medium label padded 8 x 5 pt over a 2 pt rounded box stroked
// 1 pt (primary: bg on ink; else ink on clear, stroked rule), 0.7 opaque
// while pressed. Remove once the shared panel button style is in.
#pragma once

#include <QPushButton>

#include "kit/tokens.h"

namespace brevane::ui {

QPushButton* PanelButtonStandIn(const QString& title,
                                const kit::Tokens::Palette& t, bool primary,
                                QWidget* parent = nullptr);

}  // namespace brevane::ui
