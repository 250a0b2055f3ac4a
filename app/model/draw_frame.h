// What the chart view draws on one tick (DrawFrame, DrawItem) and the morph
// between two pictures (Transition). Declared here so the model can hold
// them; the layout-and-frames work gives them their fields.
#pragma once

namespace brevane::model {

struct DrawItem {};

struct DrawFrame {};

struct Transition {};

}  // namespace brevane::model
