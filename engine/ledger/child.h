// Runs a program as a child process and collects its standard output.
// Arguments go to the program as a vector: no shell reads them.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "bvx/shared_with.h"
#include "errors/error.h"

namespace brevane::ledger {

// Runs argv[0] (a path) with standard input and error on /dev/null and
// returns what it printed. The child is killed when the context ends or
// limit has passed, whichever comes first. Errors: the start failure, a
// non-zero exit or a signal ("<program>: exit status N"), the deadline
// ("<program>: timed out after ..."), cancellation, or output beyond
// max_output bytes.
Result<std::string> RunOutput(const std::vector<std::string>& argv,
                              const bvx::Context& ctx,
                              std::chrono::milliseconds limit,
                              std::size_t max_output = 64 << 20);

}  // namespace brevane::ledger
