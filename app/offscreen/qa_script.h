// The QA script driver: user-interface steps played against the off-screen
// model without a window, one JSON state line after each, so that a
// script can check what the interface would show.
#pragma once

#include <string>
#include <vector>

#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"
#include "errors/error.h"

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;

// The steps of --interact (split at commas, empty pieces dropped, every
// ":" a space) or of --qa-script (a JSON array of texts, or a regular
// file holding one, at most 16 MiB). Errors: "--qa-script: a JSON array of
// steps", the parser's, "cannot read FILE: REASON", "--qa-script: FILE is
// larger than 16 MiB".
Result<std::vector<std::string>> qaSteps(const Args& args);

// A copy of node and those below it with each growth times factor,
// truncated toward zero (a past stop of --stops under a day grew less).
kit::TreeNode scaledGrowth(kit::TreeNode node, double factor);

// The state line's dictionary after a step (probed: the folders the
// script's probes opened).
kit::Json qaState(const model::AppModel& m, const std::string& step,
                  const std::vector<std::string>& probed);

// Plays the steps, printing the "start" line and then one line per step.
// The first bad step ends the run with its error and prints no line.
Status interact(const Fixture& fixture, const std::vector<std::string>& steps,
                const Args& args);

}  // namespace brevane::ui::Offscreen
