// The identities of the folders a scan leaves out, looked up before the
// walk. Any of them may sit on a mount that stopped answering, so the
// lookups run under a deadline; they run together, in one task, because a
// hand-off per folder cost more than the lookups themselves.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "scan/aggregate.h"

namespace brevane::scan {

// Each folder's identity, in the order given: ino 0 when the path is
// missing or not a folder, NoAnswer("excluded folder <path>", deadline)
// when its lookup did not answer in time. The batch has one deadline; when
// it passes, the folder being looked up is the one that did not answer, and
// each folder after it gets a deadline of its own, so that one hung mount
// does not make the folders queued behind it look hung. `before` runs in
// the task before each lookup (tests make it hang).
std::vector<Result<devIno>> LookUpExclusions(
    const std::vector<std::string>& paths, std::chrono::nanoseconds deadline,
    std::function<void(const std::string&)> before = {});

}  // namespace brevane::scan
