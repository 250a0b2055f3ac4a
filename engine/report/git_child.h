// Running git on a folder that someone else may control (a cloned
// repository, a download). git must stay read-only and bounded there, and
// must not run any command that the folder's configuration or attributes
// name: a clean/smudge filter, a file-system monitor, a hook.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "bvx/shared_with.h"
#include "errors/error.h"

namespace brevane::report {

// Configuration that the child gets through GIT_CONFIG_COUNT/KEY/VALUE, so
// names with any bytes stay intact (on top of the "-c" options).
using GitConfig = std::vector<std::pair<std::string, std::string>>;

// How long one git command may take.
inline constexpr std::chrono::seconds kGitLimit{3};

// git (from the search path) with "-c core.fsmonitor=false -c
// core.untrackedCache=false", hooks pointed at /dev/null and the extra
// configuration, then args; working directory folder; standard input and
// error on /dev/null; every GIT_* variable of the engine's environment
// removed (they could point git at another repository or inject settings)
// and GIT_OPTIONAL_LOCKS=0, GIT_TERMINAL_PROMPT=0, GIT_CONFIG_NOSYSTEM=1
// added. The child leads a process group of its own, killed with SIGKILL
// when the context or kGitLimit ends; then at most one more second is
// spent waiting for its output to close. Once the time is over the result
// is the context error (deadline exceeded or cancelled) whatever git did;
// otherwise git's output, or an error for a non-zero exit.
Result<std::string> runGitWith(const bvx::Context& ctx,
                               const std::string& folder,
                               const GitConfig& extra,
                               const std::vector<std::string>& args);

// The settings that switch off every filter driver the repository's
// configuration (any level git reads) defines: each driver's clean, smudge
// and process commands emptied and required false. The names are read with
// `git config`, which runs nothing of what it reads.
Result<GitConfig> neutralFilters(const bvx::Context& ctx,
                                 const std::string& folder);

// runGitWith with neutralFilters of the folder.
Result<std::string> runGit(const bvx::Context& ctx, const std::string& folder,
                           const std::vector<std::string>& args);

}  // namespace brevane::report
