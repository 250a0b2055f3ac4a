// Controls that a host disables fade to 40 % instead of taking the
// desktop style's grey look: the control keeps its own colours, so it still
// reads as the same control, only quieter.
#pragma once

class QWidget;

namespace brevane::ui::DimmedWhenDisabled {

inline constexpr double kDisabledOpacity = 0.4;

// 1 when enabled, 0.4 when not.
double opacity(bool enabled);
// For a widget: disabled when it or any ancestor is.
double opacity(const QWidget& widget);

}  // namespace brevane::ui::DimmedWhenDisabled
