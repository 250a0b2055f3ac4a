// The keys the chart answers: the arrows move the keyboard cursor, Return
// and Space zoom in or out, Escape and Backspace zoom out and the letter e
// explains.
#pragma once

#include <QString>
#include <optional>

namespace brevane::model {

enum class ChartKey { left, right, up, down, enter, space, escape, e };

// The chart key of a key press (a Qt::Key and the text it typed); none for
// every other key, which the view passes on.
std::optional<ChartKey> ChartKeyOf(int qtKey, const QString& text);

}  // namespace brevane::model
