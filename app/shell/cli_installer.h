// The engine inside the bundle (Contents/Helpers/brevane) run as a short
// child: `install-cli`, which links the engine into ~/.local/bin so that
// `brevane` works in a terminal, once on the first launch of a release and
// whenever the user asks from the menu; and `agent refresh` at every launch,
// which replaces the background agent's copy of the engine when it is older.
// Development builds and test runs run nothing.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/bundle/bundle.h"
#include "app/bundle/update_log.h"
#include "app/settings/user_defaults.h"

class QWidget;
class QMessageBox;

namespace brevane::ui {

struct RunOutcome {
  bool ok = false;     // the child exited with status 0
  std::string output;  // standard output and error as written, trimmed;
                       // empty when not valid UTF-8
};

namespace CLIInstaller {

inline constexpr char kAttemptedKey[] = "cliInstallAttempted";

// The engine inside the bundle; none in a test run (BREVANE_TEST_SCOPE or
// BREVANE_NO_INSTALL set, even empty), a development build, outside a
// bundle, or when the file is not an executable.
std::optional<std::string> helper(const Bundle& bundle,
                                  const kit::EnvLookup& env);

// Runs the helper with the arguments and PATH = ~/.local/bin followed by
// the app's own PATH ("/usr/bin:/bin" when it has none), where the
// engine's install-cli links itself. Blocks until the child has exited.
// Without a helper, the outcome says why (a test run, a development
// build, no engine in the bundle).
RunOutcome run(const std::vector<std::string>& args, const Bundle& bundle,
               const kit::EnvLookup& env);

// The first launch of an installable build: marks the attempt in the
// defaults, writes the user's desktop entry (saying on err and in the
// update log why when it cannot) and starts install-cli on a background
// thread whose result is dropped. Returns at once with that thread (not
// joinable when nothing was started).
std::thread firstLaunch(kit::UserDefaults& defaults, const Bundle& bundle,
                        const kit::EnvLookup& env, std::FILE* err = stderr);

// The menu's "Install Command-Line Tool…": runs install-cli and waits,
// then says how it went in an alert. The engine's output is shown as
// plain text.
void installFromMenu(QWidget* parent, const Bundle& bundle,
                     const kit::EnvLookup& env);

// The alert's texts for an outcome: the message and the informative text.
std::pair<std::string, std::string> alertTexts(const RunOutcome& outcome);
// The alert itself, not yet shown.
std::unique_ptr<QMessageBox> makeAlert(QWidget* parent,
                                       const RunOutcome& outcome);

}  // namespace CLIInstaller

namespace AgentRefresher {
// Starts `agent refresh` on a background thread, its output appended to
// the update log (the null device when the log cannot be opened). Returns
// at once with that thread (not joinable when there is no helper).
std::thread run(const Bundle& bundle, const kit::EnvLookup& env);
// The same, waiting for the child; for tests.
void runAndWait(const std::string& helper, const kit::EnvLookup& env);
}  // namespace AgentRefresher

}  // namespace brevane::ui
