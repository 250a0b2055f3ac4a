/*
 * Runs a program under the earlier of two time limits and turns the outcome into its output or one
 * error. The order of the checks after the run decides which error is reported when several apply.
 */
#include "ledger/child.h"

#include <algorithm>

#include "proc/runner.h"

namespace brevane::ledger {

Result<std::string> RunOutput(const std::vector<std::string>& argv,
                              const bvx::Context& ctx,
                              std::chrono::milliseconds limit,
                              std::size_t max_output) {
  using Clock = std::chrono::steady_clock;
  // Must come first, since the messages below use argv[0].
  if (argv.empty()) return Fail("run: no program");
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error());
  const std::string timed_out =
      argv[0] + ": timed out after " + std::to_string(limit.count()) + " ms";
  const Clock::time_point deadline =
      std::min(ctx.deadline(), Clock::now() + limit);
  // Rounds up, so a remainder of 0.4 ms still counts as 1 ms and not as no time left.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return Fail(timed_out);

  proc::RunSpec spec;
  spec.argv = argv;
  spec.limit = left;
  spec.max_output = max_output;
  spec.stop = ctx.cancelFlag();
  auto run = proc::Run(spec);
  if (!run) return std::unexpected(run.error());
  // Checked before timed_out: when the context's deadline is the earlier one, the caller should
  // get the context's error and not the message naming limit.
  if (auto s = ctx.Err(); !s) return std::unexpected(s.error().Wrap(argv[0]));
  if (run->timed_out) return Fail(timed_out);
  if (run->truncated) return Fail(argv[0] + ": output too large");
  if (run->exited && run->code == 0) return std::move(run->out);
  if (!run->exited) {
    return Fail(argv[0] + ": signal " + std::to_string(run->signal));
  }
  return Fail(argv[0] + ": exit status " + std::to_string(run->code));
}

}  // namespace brevane::ledger
