/*
 * Fills an agent::Reclaimer with callbacks for finding a root's lock holder, looking at its
 * process, signalling it and recording the result. Lock questions go to a Store on index_dir,
 * while history is kept in the parent directory, where record adds a stalledRun line and
 * ended_itself looks for a line the scan left itself.
 */
#include "tick/reclaimer.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "files/temp_file.h"
#include "history/file.h"
#include "proc/signal.h"
#include "store/root_key.h"
#include "store/store.h"

namespace brevane::tick {

history::Run stalledRun(const std::string& root, int /*pid*/,
                        const std::string& /*name*/, proc::Micros start,
                        const std::vector<std::string>& args,
                        const std::string& reason, cli::Time now) {
  const agent::ScanLaunch launch = agent::ScanLaunchOf(args);
  history::Run run;
  run.Root = root;
  run.Mode = launch.mode;
  run.StartedBy = launch.started_by;
  run.Throttle = launch.throttle;
  run.Start = cli::Time(start);
  // Fractional seconds: a start 90,500 ms before now gives 90.5.
  run.DurationS = std::chrono::duration<double>(now - run.Start).count();
  run.Outcome = "stalled";
  run.Error = "stopped by the agent: " + reason;
  return run;
}

agent::Reclaimer reclaimer(const std::string& index_dir) {
  const store::Store st{index_dir};
  agent::Reclaimer r;
  // The store is captured by value, since the callbacks outlive this function.
  r.holder = [st](const std::string& root) {
    agent::HolderRecord rec;
    if (std::optional<store::Holder> h = st.LockHolder(root)) {
      rec = {true, h->PID, h->Start, h->Beat};
    }
    return rec;
  };
  r.process = [](int pid) -> std::optional<proc::Info> {
    auto info = proc::Get(pid);
    if (!info) return std::nullopt;
    return std::move(*info);
  };
  r.processes = [] { return proc::Named("brevane"); };
  r.signal = proc::SignalSame;
  r.locked = [st](const std::string& root) { return st.RootLocked(root); };
  r.now = cli::RealNow;
  r.sleep = [](agent::Duration d) { std::this_thread::sleep_for(d); };
  const std::string store_dir = files::DirName(index_dir);
  r.record = [store_dir](const std::string& root, const proc::Info& p,
                         const std::string& reason) {
    history::Run run = stalledRun(root, p.PID, p.Name, p.Start, p.Args, reason,
                                  cli::RealNow());
    // The callback returns nothing, so a failed append is only reported on standard error.
    if (Status s = history::Append(store_dir, store::RootKey(root), run); !s) {
      std::fprintf(stderr, "brevane: scan history: %s\n",
                   s.error().message().c_str());
    }
  };
  r.ended_itself = [store_dir](const std::string& root, proc::Micros start) {
    const history::Runs runs = history::Read(store_dir, store::RootKey(root));
    // A run that began with or after the process counts as its own: 5 ms later matches, an earlier
    // run of the root does not.
    return std::ranges::any_of(runs.runs, [&](const history::Run& run) {
      return run.Start >= cli::Time(start);
    });
  };
  r.user = ::getuid();
  return r;
}

}  // namespace brevane::tick
