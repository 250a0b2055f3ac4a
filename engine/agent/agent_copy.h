// The agent's own copy of the engine, <store>/bin/brevane (mode 0700): the
// service runs it, and `install-cli` links the command to it, so both run
// the same file. A copy is replaced only by a build that is not older
// (judged by the build number of its `--version` line), and always by a
// new file renamed over the old one, never rewritten in place.
#pragma once

#include <string>

#include "errors/error.h"
#include "proc/runner.h"

namespace brevane::agent {

// <store>/bin/brevane; fails only when the store directory is unknown.
Result<std::string> BinaryPath();

// The running engine, from /proc/self/exe.
Result<std::string> SelfExe();

// "brevane <version> (<build>)" of this engine.
std::string VersionText();

// Whether two files hold the same bytes; the first read error.
Result<bool> SameFile(const std::string& a, const std::string& b);

// Copies source to destination through a temporary ".brevane-" file in
// the destination's folder (made 0700): copy, mode, sync, rename.
Status InstallBinaryAt(const std::string& source, const std::string& dest,
                       int mode = 0700);

// Copies source to the store's copy path and carries or drops the Full
// Disk Access record.
Status InstallStoreCopy(const std::string& source);

// The copy's `--version` output: tried with limits of 3 and then 20
// seconds. An older build that prints only its usage, and a file that is
// not an executable the system can start, give an empty text.
Result<std::string> StoredVersion(const std::string& copy,
                                  const proc::Runner& run = proc::Run);

// Whether this build replaces a copy with that version text.
bool ReplaceAgentCopy(std::string_view this_build, const std::string& stored,
                      bool read_failed);

// What is said when the copy is kept.
std::string KeptLine(const std::string& copy, const std::string& stored,
                     const Error* error);

struct CopyAction {
  bool replace = false;
  std::string kept;  // the kept line, or empty
};
CopyAction AgentCopyAction(const std::string& self, const std::string& copy,
                           const proc::Runner& run = proc::Run);

}  // namespace brevane::agent
