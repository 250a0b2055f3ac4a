// The explain panel's content for one folder. Declared here so the model can
// hold it; the keys-and-explain work gives it its fields.
#pragma once

namespace brevane::model {

struct ExplainSheet {};

}  // namespace brevane::model
