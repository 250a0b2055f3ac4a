// The privacy state the model holds beyond the privacy package's values
// (app/privacy): the Full Disk Access drag panel's controller, in the
// least form the model needs until the panel is built.
#pragma once

namespace brevane::model {

struct FDADragPanelController {};

}  // namespace brevane::model
