// The timing runs: zoom steps of the chart and frames of the scan move,
// each laid out from empty caches and rendered, its pixels copied, timed
// on the steady clock. One line of percentiles each.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"
#include "errors/error.h"

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;

// Shown the model after each timed step (tests follow the steps so).
using StepWatch = std::function<void(const model::AppModel&)>;

// The value at min(round(p × (n − 1)), n − 1) of a sorted list, halves
// rounded away from zero; 0 for an empty list.
double percentile(const std::vector<double>& sorted, double p);

// --measure N: max(N, 1) zoom steps down the largest folders (three deep,
// then back to the root). Errors: "rendering unavailable".
Status measure(const Fixture& fixture, int steps, const StepWatch& watch = {});

// --measure-transition N: max(N, 1) frames of the move from the fixture
// to --after (else to the fixture without its largest grandchild folder)
// over 2 s. Errors: "rendering unavailable", the --after fixture's and
// fineFills'.
Status measureTransition(const Fixture& fixture, const Args& args, int frames,
                         const StepWatch& watch = {});

}  // namespace brevane::ui::Offscreen
