/*
 * Runs git as a child process with a time and output limit, using an environment and settings
 * built here. runGit first calls neutralFilters, which itself runs a git command through
 * runGitWith without extra settings, and then passes the result to runGitWith with the caller's
 * arguments. A successful runGit therefore starts two git processes, each with its own kGitLimit
 * under the same context. Nothing is kept between calls, so the filter names are read afresh each
 * time.
 */
#include "report/git_child.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "proc/runner.h"

namespace brevane::report {
namespace {

using Clock = std::chrono::steady_clock;

// 64 MiB. Longer output becomes an error instead of a cut-off answer, which a caller could parse
// as a complete one.
constexpr std::size_t kMaxOutput = 64 << 20;

std::vector<std::string> ChildEnv(const GitConfig& config) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    if (std::strncmp(*e, "GIT_", 4) != 0) env.emplace_back(*e);
  }
  env.emplace_back("GIT_OPTIONAL_LOCKS=0");
  env.emplace_back("GIT_TERMINAL_PROMPT=0");
  env.emplace_back("GIT_CONFIG_NOSYSTEM=1");
  // Git reads exactly this many numbered pairs, so the count and the indexes from 0 must agree:
  // one setting gives COUNT=1, KEY_0 and VALUE_0.
  env.push_back("GIT_CONFIG_COUNT=" + std::to_string(config.size()));
  for (std::size_t i = 0; i < config.size(); ++i) {
    env.push_back("GIT_CONFIG_KEY_" + std::to_string(i) + "=" +
                  config[i].first);
    env.push_back("GIT_CONFIG_VALUE_" + std::to_string(i) + "=" +
                  config[i].second);
  }
  return env;
}

// The context's error, or deadline exceeded once git's own time is over.
Status GitTimeOver(const bvx::Context& ctx, Clock::time_point limit) {
  // The context is asked first, so a cancellation is reported as such even when the limit has
  // passed too.
  if (auto s = ctx.Err(); !s) return s;
  if (Clock::now() >= limit) return Fail(bvx::ContextDeadlineExceeded());
  return {};
}

}  // namespace

Result<std::string> runGitWith(const bvx::Context& ctx,
                               const std::string& folder,
                               const GitConfig& extra,
                               const std::vector<std::string>& args) {
  const Clock::time_point limit =
      std::min(ctx.deadline(), Clock::now() + kGitLimit);
  if (auto s = GitTimeOver(ctx, limit); !s) return std::unexpected(s.error());

  proc::RunSpec spec;
  spec.argv = {"git",
               "-c",
               "core.fsmonitor=false",
               "-c",
               "core.untrackedCache=false",
               "-c",
               "core.hooksPath=/dev/null"};
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  spec.dir = folder;
  spec.env = ChildEnv(extra);
  // Time has passed since the check above, so the difference may be zero or negative; the floor is
  // 1 ms. Rounding up (0.4 ms to 1 ms) keeps the child from being stopped before limit, which
  // would be reported below as killed instead of deadline exceeded.
  spec.limit = std::max(
      std::chrono::milliseconds(1),
      std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()));
  spec.max_output = kMaxOutput;
  spec.stop = ctx.cancelFlag();
  auto run = proc::Run(spec);
  if (!run) return std::unexpected(run.error());
  // Once the time is over the answer is the context's, whatever git did.
  if (auto s = GitTimeOver(ctx, limit); !s) return std::unexpected(s.error());
  if (run->timed_out || run->stopped) return Fail("git: killed");
  if (run->truncated) return Fail("git: output too large");
  if (run->exited && run->code == 0) return std::move(run->out);
  if (!run->exited) return Fail("git: signal " + std::to_string(run->signal));
  // neutralFilters matches the end of this text to recognise status 1, so both must change
  // together. args must not be empty.
  return Fail("git " + args.front() + ": exit status " +
              std::to_string(run->code));
}

Result<GitConfig> neutralFilters(const bvx::Context& ctx,
                                 const std::string& folder) {
  auto names =
      runGitWith(ctx, folder, {},
                 {"config", "-z", "--name-only", "--get-regexp", "^filter\\."});
  GitConfig out;
  if (!names) {
    // Exit status 1: no such variable. Anything else is a real failure.
    if (names.error().message().ends_with("exit status 1")) return out;
    return std::unexpected(names.error());
  }
  // A driver turns up once for each of its keys and configuration levels; the set keeps it once.
  std::set<std::string> drivers;
  std::string_view rest = *names;
  while (!rest.empty()) {
    std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) end = rest.size();
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(std::min(rest.size(), end + 1));
    // filter.<driver>.<key>: the driver is everything between the first
    // and the last dot and may hold dots itself.
    const std::size_t last = name.rfind('.');
    // 7 is the length of "filter.". For "filter.evil.x.clean" the last dot is at 13, so the driver
    // is the 6 characters "evil.x". A name with no driver, such as "filter.x" (last dot at 6), is
    // skipped.
    if (!name.starts_with("filter.") || last <= 7) continue;
    drivers.emplace(name.substr(7, last - 7));
  }
  for (const std::string& d : drivers) {
    for (const char* key : {"clean", "smudge", "process"}) {
      out.emplace_back("filter." + d + "." + key, "");
    }
    // With its commands emptied, a driver still marked as required would make git fail on the
    // files it applies to.
    out.emplace_back("filter." + d + ".required", "false");
  }
  return out;
}

Result<std::string> runGit(const bvx::Context& ctx, const std::string& folder,
                           const std::vector<std::string>& args) {
  auto neutral = neutralFilters(ctx, folder);
  if (!neutral) return std::unexpected(neutral.error());
  return runGitWith(ctx, folder, *neutral, args);
}

}  // namespace brevane::report
