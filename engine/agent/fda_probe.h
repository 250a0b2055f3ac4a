// Whether this process has Full Disk Access, found without reading anything
// protected: a fixed list of protected paths is opened (never read) and the
// first open that succeeds proves access. A stalled file system must not hold
// up the caller, so the probe runs on a task of its own with a bounded wait.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace brevane::agent {

struct FdaAnswer {
  bool granted = false;
  bool known = false;  // unknown counts as no access wherever it is used
  bool operator==(const FdaAnswer&) const = default;
};

// The paths the probe opens, in order: the system's TCC database, the
// user's TCC database, then Library/Safari, Library/Mail and
// Library/Messages under home.
std::vector<std::string> FdaCandidates(const std::string& home);

// Opens each path read-only in turn and closes it at once: the first open
// that succeeds gives (granted, known); otherwise (not granted, known) when
// some open was refused (EPERM or EACCES), and (not granted, unknown) when
// none of the paths exists.
FdaAnswer ProbePaths(const std::vector<std::string>& paths);

// Granted and known at once where no folder needs consent (Linux; see
// consent.h). Otherwise ProbePaths over the candidates of home, run on a
// task of its own. The
// caller waits at most the probe's limit (2 seconds); when the limit passes
// first, or while an earlier probe of this process is still running, the
// answer is unknown. At most one probe task runs per process.
FdaAnswer ProbeFullDiskAccess(const std::string& home);

// The replaceable parts of the probe; tests swap them.
struct FdaProbe {
  std::function<std::vector<std::string>(const std::string& home)> paths =
      FdaCandidates;
  std::function<FdaAnswer(const std::vector<std::string>& paths)> probe =
      ProbePaths;
  std::chrono::milliseconds limit{2000};
};

// Replaces the probe's parts for later calls and returns the previous ones.
// A probe already running keeps the parts it started with.
FdaProbe SetFdaProbe(FdaProbe probe);

}  // namespace brevane::agent
