// `install-cli`: makes `brevane` available in the user's shells by
// bringing the agent's copy up to this build and linking ~/.local/bin/
// brevane (or --dir DIR/brevane) to that copy, so the command and the
// agent run the same file. It never replaces the copy with an older build
// nor a `brevane` that is not its own link unless forced, and says when a
// login shell would not find the link or would find another one first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "proc/runner.h"

namespace brevane::agent {

// What installCLI works with; tests replace the parts.
struct CLIEnv {
  std::string self;       // this executable
  std::string copy;       // the agent copy's path (BinaryPath)
  std::string store_dir;  // the store directory
  std::string home;
  std::string path;   // this process's PATH
  std::string shell;  // SHELL
  proc::Runner run = proc::Run;
  // Brings the copy current from self (InstallStoreCopy).
  std::function<Status(const std::string& source)> install_copy;
};

// The environment of this process.
Result<CLIEnv> CurrentCLIEnv();

struct CLIResult {
  std::vector<std::string> lines;  // printed even with an error
  Status status;
};

// dir empty: ~/.local/bin (made 0700 when missing).
CLIResult InstallCLI(const CLIEnv& env, const std::string& dir, bool force);

// Whether a link target points into the store ("<store>/...").
bool Ours(const std::string& target, const std::string& store_dir);

// The login shell's PATH: `$SHELL -l -c 'printf %s "$PATH"'` (SHELL empty:
// /bin/sh), killed with its group after 3 seconds.
Result<std::string> LoginPath(const std::string& shell,
                              const proc::Runner& run);

// The note for a link in ~/.local/bin that a login shell would not find.
std::string LocalBinNote(const std::string& dir, const std::string& home,
                         const Result<std::string>& login_path);

// The note for another `brevane` earlier on PATH than dir; empty when none.
std::vector<std::string> ShadowNote(const std::string& path_env,
                                    const std::string& dir,
                                    const std::string& link);

}  // namespace brevane::agent
