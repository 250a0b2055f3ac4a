/*
 * Gives the opacity for drawing a control, from a flag or from a widget's effective enabled state.
 */
#include "app/ui/style/dimmed_when_disabled.h"

#include <QWidget>

namespace brevane::ui::DimmedWhenDisabled {

double opacity(bool enabled) { return enabled ? 1 : kDisabledOpacity; }

double opacity(const QWidget& widget) { return opacity(widget.isEnabled()); }

}  // namespace brevane::ui::DimmedWhenDisabled
