// The animated move from the previous scan's tree to the new one. Declared
// here so the model can hold it; the scan-move work gives it its fields.
#pragma once

namespace brevane::model {

struct ScanMove {};

}  // namespace brevane::model
