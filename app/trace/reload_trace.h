// The self-check traces of a real app model over a real engine child,
// started from the command line: each prints its findings as lines on
// standard output, "<trace>: ..." with failed checks as "<trace>: FAIL,
// ...", and returns the exit status: 0 when every check passed, 1 when one
// failed, 2 when the trace could not be carried out (no index or no
// history for the root, nothing to compare).
#pragma once

#include <string>
#include <vector>

namespace brevane::ui::ReloadTrace {

// --trace-reload ROOT [--focus A/B]: after a rescan the first tree shown is
// the scan move's, and a zoomed folder survives the reload (a deleted one
// falls back to its nearest existing parent, silently).
int run(const std::string& root, const std::vector<std::string>& focus);
// --trace-first-scan ROOT: the empty "no index" state ends when the first
// scan lands.
int firstScan(const std::string& root);
// --trace-disk [--root DIR]: the whole-drive view opens, and each scanned
// root on it zooms to its own folder inside the disk view.
int disk(const std::string& root);
// --trace-history ROOT: the history bar's keys step, compare, zoom into a
// past stop and come back to Now.
int history(const std::string& root);
// --trace-history-drag ROOT: three drags of the bar's thumb released
// before their trees came leave the model clean.
int historyDrag(const std::string& root);
// --trace-history-timing ROOT|disk: milliseconds to open at Now, step,
// come back and absorb five quick steps.
int historyTiming(const std::string& root);
// --history-frames ROOT DIR [--width W]: five PNGs of the main window
// along a walk through the history.
int historyFrames(const std::string& root, const std::string& dir,
                  double width);

}  // namespace brevane::ui::ReloadTrace
