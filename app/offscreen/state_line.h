// One JSON object on one line, as the off-screen modes print their state:
// keys sorted at every level, no white space, "/" written "\/", numbers
// in their shortest form that reads back the same (2, not 2.0), and text
// that is not UTF-8 written with replacement characters rather than
// refused.
#pragma once

#include <string>

#include "app/records/decode.h"

namespace brevane::ui::Offscreen {

std::string stateLine(const kit::Json& value);

}  // namespace brevane::ui::Offscreen
