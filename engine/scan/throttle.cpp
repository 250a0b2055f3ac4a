/*
 * Turns a throttle level into concrete scan options: worker count, I/O policy, QoS and a pacer.
 * ParseThrottle yields one of the fixed levels, or 0 for no throttling, and applyThrottle spreads
 * it over the options. Apply it once per Options, because a second call would scale the worker
 * count again.
 */
#include "scan/throttle.h"

#include <algorithm>
#include <string>

#include "bridge/usage.h"
#include "cli/quote.h"
#include "scan/pacer.h"
#include "scan/workers.h"

namespace brevane::scan {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' ||
         c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<int> ParseThrottle(std::string_view text) {
  std::string_view s = Trim(text);
  // Spaces are trimmed only before this, so " 25% " is accepted but "25 %" is not.
  if (s.ends_with('%')) s.remove_suffix(1);
  if (s == "none") return 0;
  for (int level : kThrottleLevels) {
    if (s == std::to_string(level)) return level;
  }
  return Fail("throttle " + cli::Quote(s) + ": 10, 25, 50, 75 or none");
}

int ThrottledWorkers(int workers, int level) {
  if (level == 0) return workers;
  // Rounds up: 10 workers at 25 give (250 + 99) / 100 = 3.
  return std::max(1, (workers * level + 99) / 100);
}

int ThrottleIOPolicy(int level) {
  if (level == 0) return bridge::kIOPolicyDefault;
  return level <= 25 ? bridge::kIOPolicyThrottle : bridge::kIOPolicyUtility;
}

void applyThrottle(Options& opt) {
  // The default must be filled in first, since the level scales this number.
  if (opt.Workers <= 0) opt.Workers = DefaultWorkers();
  opt.ioPolicy = ThrottleIOPolicy(opt.Throttle);
  if (opt.Throttle == 0) return;
  opt.Workers = ThrottledWorkers(opt.Workers, opt.Throttle);
  opt.QoS = bridge::kQoSUtility;
  if (opt.Throttle > 0) {
    int cpus = opt.cpus > 0 ? opt.cpus : bridge::LogicalCPUs();
    opt.pace = newPacer(opt.Throttle, cpus, opt.paceUsage);
  }
}

}  // namespace brevane::scan
