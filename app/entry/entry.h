// The app executable's entry: from the arguments alone it decides whether
// this process is a one-shot mode (usage, update maintenance, identity,
// icon set, traces, off-screen renders), which runs here and ends with its
// own status, or the interactive app. One ordered series of tests; the
// first that matches decides. No one-shot mode creates a QApplication.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::ui {

using Args = std::vector<std::string>;

// The one-shot modes that other parts of the app provide. A mode left
// empty is not in this build yet: choosing it writes "brevane: OPTION is
// not in this build yet" on standard error and exits 1.
struct OneShotModes {
  std::function<int(const Args&)> verifyUpdate;
  std::function<int()> updateNow;
  std::function<Status(const std::string& dir)> iconSet;
  std::function<int(const std::string& root)> traceDisk;
  std::function<int(const std::string& root, const std::string& dir,
                    double width)>
      historyFrames;
  std::function<int(const std::string& root)> historyDrag;
  std::function<int(const std::string& root)> historyTiming;
  std::function<int(const std::string& root)> history;
  std::function<int(const std::string& root)> firstScan;
  std::function<int(const std::string& fixture)> rings;
  std::function<int(const std::string& fixture, const Args&)> hover;
  std::function<int(const std::string& root, const std::vector<std::string>&)>
      reload;
  std::function<Status(const Args&)> offscreen;
};

// Runs the dispatch over args (element 0 the executable). Returns the exit
// status of a one-shot mode, or none when the interactive app is to start.
// An off-screen run is pinned to its appearance, selects Qt's offscreen
// platform and the UTC time zone before its mode runs.
std::optional<int> Dispatch(const Args& args, const OneShotModes& modes,
                            std::FILE* out, std::FILE* err);

// The modes this build has.
OneShotModes BuiltModes();

// The part of the dispatch that needs nothing of Qt: the usage text, the
// usage errors and the privacy identity. Returns the status when it
// decides the run; none when the full dispatch of the app's Qt program must
// decide it (which then repeats these steps with the same outcome).
std::optional<int> QuickDispatch(const Args& args, std::FILE* out,
                                 std::FILE* err);

}  // namespace brevane::ui
