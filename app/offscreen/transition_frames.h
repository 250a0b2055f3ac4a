// The scan-to-scan move rendered without a screen: six frames of the main
// window along the move (and its ghost after the end), a contact strip of
// them, and the detail fills the app would fetch live after a scan,
// imitated from two finer fixtures.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/model/app_model.h"
#include "app/offscreen/fixture.h"
#include "app/tree/vtree.h"
#include "errors/error.h"

namespace brevane::ui::Offscreen {

using Args = std::vector<std::string>;

// The fixture file read and checked, its root served as a one-generation
// tree.
Result<kit::VTree> checkedTree(const std::string& path);

// With both --before-fine and --after-fine, the two trees with the fills
// the move asks for taken from those finer trees; unless quiet, one line
// on standard error counts the fills and the deleted and new items before
// and after. Without both, the trees unchanged.
Result<std::pair<kit::VTree, kit::VTree>> fineFills(kit::VTree old,
                                                    kit::VTree current,
                                                    const Args& args,
                                                    bool quiet);

// The model of one frame: over the before fixture, the move to after
// started `fraction` of its length ago (0.8 s, or 0.3 s with --reduce),
// at the move's position then, the mascot sprung that far towards the
// after scan's fatness. quiet: no fill report. Errors: "the fixture has no
// tree to draw", fineFills'.
Result<std::unique_ptr<model::AppModel>> frameModel(const Fixture& before,
                                                    const Fixture& after,
                                                    const Args& args,
                                                    double fraction,
                                                    bool quiet);

// --transition-frames DIR: the frames (and the scanning frame with
// --state scanning) and the strip, then the "wrote" line. Errors:
// "--transition-frames needs --after FILE", the fixtures' errors, "the
// fixture has no tree to draw", "cannot write FILE: REASON".
Status transitionFrames(const Fixture& before, const Args& args,
                        const std::string& dir);

// The contact strip at 1 px a point: the images at half their size side by
// side 12 apart along the bottom, each label 6 in and 6 above it. A null
// image when it cannot be allocated.
QImage contactStrip(const std::vector<std::pair<QImage, std::string>>& frames);

}  // namespace brevane::ui::Offscreen
