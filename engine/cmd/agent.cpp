/*
 * Carries out the agent subcommands: a single background tick, and installing, refreshing,
 * removing and inspecting the systemd user units that run it. runAgentWith picks the handler from
 * the one argument and passes on the runner for outside programs, so tests can replace it.
 * Install, refresh and status work on the same store directory, which holds the agent's own copy
 * of the engine, the recorder's copy and the samples. Errors that end a subcommand leave with exit
 * code 1, while side steps that fail only print a line.
 */
#include "cmd/agent.h"

#include <unistd.h>

#include <cstdio>

#include "agent/access.h"
#include "agent/agent_copy.h"
#include "agent/config.h"
#include "agent/config_migrate.h"
#include "agent/consent.h"
#include "agent/install_cli.h"
#include "agent/paths.h"
#include "agent/service_launch.h"
#include "agent/systemd.h"
#include "cli/clock.h"
#include "cli/process.h"
#include "cli/quote.h"
#include "cli/time.h"
#include "files/temp_file.h"
#include "fmt/format.h"
#include "forecast/samples.h"
#include "growth/store.h"
#include "notify/notify.h"
#include "recorder/unit.h"
#include "tick/system_ops.h"
#include "tick/tick.h"

namespace brevane::cmd {
namespace {

constexpr char kAgentUsage[] =
    "usage: brevane agent tick|install|refresh|uninstall|status|notify-test";

void Print(const std::string& line) { std::printf("%s\n", line.c_str()); }

Status Exit1(Error e) { return std::unexpected(Error::Exit(1, std::move(e))); }

std::string Home() {
  auto h = agent::HomeDir();
  return h ? *h : "";
}

// Returns its errors without an exit code; runAgentWith adds it. A missing store or clock ends the
// tick, but trouble with the log or with trimming the history is only reported on stderr.
Status Tick() {
  auto store = agent::Dir();
  if (!store) return std::unexpected(store.error());
  if (agent::RunAsAgentService(agent::CurrentLaunch())) {
    // The service's own output goes to the journal; the agent's log is
    // the store's agent.log.
    if (Status s = tick::LogToFile(*store); !s) {
      std::fprintf(stderr, "agent log: %s\n", s.error().message().c_str());
    }
  }
  if (Status s = growth::Trim(*store, growth::Budget(*store)); !s) {
    std::fprintf(stderr, "history: %s\n", s.error().message().c_str());
  }
  // The clock is read once, after trimming, and the whole tick works with that one time.
  auto now = cli::clock();
  if (!now) return std::unexpected(now.error());
  return tick::Tick(*now, *store, tick::SystemOps(*store, Home()));
}

// The recorder beside this engine, as the agent installs it: copied next
// to the agent's copy so the unit does not depend on a build folder.
struct RecorderUnit {
  // The unit file's text, handed to InstallUnits.
  std::string text;
  // The line that tells the user why the recorder was left out.
  std::string note;
};
std::string RecorderCopyPath(const std::string& store) {
  return store + "/bin/brevane-recorder";
}

// Never fails the install: when the recorder is missing, can't be copied or has no unit text, the
// reason goes into the note and the agent is installed without it.
RecorderUnit RecorderFor(const std::string& self, const std::string& store) {
  const std::string source = files::DirName(self) + "/brevane-recorder";
  if (::access(source.c_str(), X_OK) != 0) {
    return {"", "Recorder: not installed (no brevane-recorder beside " + self +
                    "); incremental rescans run in full."};
  }
  const std::string dest = RecorderCopyPath(store);
  // When the engine already runs from the store's bin folder, source and destination are the same
  // file and there is nothing to copy.
  if (source != dest) {
    if (Status s = agent::InstallBinaryAt(source, dest); !s) {
      return {"", "Recorder: not installed: " + s.error().message()};
    }
  }
  // The user unit records into this store, whichever it is.
  auto text = recorder::UnitText(dest, false, store);
  if (!text) return {"", "Recorder: not installed: " + text.error().message()};
  return {*text, ""};
}

std::vector<std::string> Guidance(const agent::Access& access) {
  if (!agent::ConsentGuarded()) {
    return {
        "Folder access: Linux asks no one for consent, so background scans "
        "include every folder this user may read."};
  }
  // FullDiskAccess counts only when Known is set; otherwise the text says the state is unknown
  // until the next run.
  if (access.Known && access.FullDiskAccess) {
    return {
        "Full Disk Access: the agent has it, so background scans include "
        "protected folders."};
  }
  return {fmt::format(
      "Full Disk Access: {}. Without it, background scans skip protected "
      "folders; brief shows their last measured sizes, marked with when they "
      "were measured.",
      access.Known ? "the agent doesn't have it"
                   : "unknown until the agent's next run")};
}

// Runs in two parts. Up to and including InstallUnits, a failure goes through undo and ends the
// command. After that the agent is in place, so problems with the config or the command-line link
// are printed and the result is still success.
Status Install(const proc::Runner& run) {
  auto self = agent::SelfExe();
  if (!self) return Exit1(self.error());
  auto store = agent::Dir();
  if (!store) return Exit1(store.error());
  const std::string copy = agent::AgentCopyPath(*store);
  const std::string recorder_copy = RecorderCopyPath(*store);
  // All or nothing: copies this install made go again when it fails.
  const bool had_copy = ::access(copy.c_str(), F_OK) == 0;
  const bool had_recorder = ::access(recorder_copy.c_str(), F_OK) == 0;
  // Both flags are read before anything is written, because afterwards a new copy couldn't be told
  // from an old one. Copies that were there before stay in place.
  auto undo = [&](Error e) -> Status {
    if (!had_copy) ::unlink(copy.c_str());
    if (!had_recorder) ::unlink(recorder_copy.c_str());
    return Exit1(std::move(e));
  };
  const agent::CopyAction action = agent::AgentCopyAction(*self, copy, run);
  // A first install always copies; an existing copy is replaced only when AgentCopyAction says so,
  // and the reason for keeping it is printed later.
  if (action.replace || !had_copy) {
    if (Status s = agent::InstallStoreCopy(*self); !s) return undo(s.error());
  }
  auto dir = agent::UnitDir();
  if (!dir) return undo(dir.error());
  // Comes before the units are put together, as its text is one of them and names the recorder's
  // copy in the store.
  const RecorderUnit rec = RecorderFor(*self, *store);
  agent::UnitFiles units{*dir, agent::ServiceUnitText(copy, *store),
                         agent::TimerUnitText(), rec.text, recorder::kUnitName};
  if (Status s = agent::InstallUnits(run, units); !s) return undo(s.error());
  if (!action.kept.empty()) Print(action.kept);
  const std::string home = Home();
  // Migration runs before the config is loaded, so the interval printed below reflects the
  // migrated settings.
  if (auto m = agent::MigrateConfig(*store, home); !m) {
    Print("Config not updated: " + m.error().message());
  }
  std::string interval = "every hour";
  const agent::LoadedConfig loaded = agent::LoadConfig(*store, home);
  // Manual wins over any interval. A config that failed to load, or one without an interval,
  // leaves the hourly wording.
  if (loaded.config.Manual) {
    interval = "only when asked (scan-every manual)";
  } else if (!loaded.error && !loaded.config.ScanEvery.empty()) {
    interval = "every " + loaded.config.ScanEvery;
  }
  std::string roots;
  const auto defaults = agent::DefaultRoots();
  for (std::size_t i = 0; i < defaults.size(); ++i) {
    // Joins the names as in a sentence: two roots give "a and b", three give "a, b and c".
    roots += (i == 0                     ? ""
              : i + 1 == defaults.size() ? " and "
                                         : ", ") +
             defaults[i];
  }
  Print(
      "Agent installed: samples every 5 minutes and rescans each configured "
      "root " +
      interval + ", one root per tick (default roots: " + roots +
      "; see brevane config get).");
  if (!rec.note.empty()) Print(rec.note);
  for (const std::string& line :
       Guidance(agent::ReadAgentAccess(*store, copy))) {
    Print(line);
  }
  auto env = agent::CurrentCLIEnv();
  if (!env) {
    Print("Command-line tool not linked: " + env.error().message());
    return {};
  }
  // The link step uses the same runner as the rest, so an injected one covers it too.
  env->run = run;
  agent::CLIResult cli_result = agent::InstallCLI(*env, "", false);
  for (const std::string& l : cli_result.lines) Print(l);
  if (!cli_result.status) {
    Print("Command-line tool not linked: " +
          cli_result.status.error().message());
  }
  return {};
}

// Brings an existing copy up to this build but never creates one; without a copy it says so and
// succeeds.
Status Refresh(const proc::Runner& run) {
  auto copy = agent::BinaryPath();
  if (!copy) return Exit1(copy.error());
  auto self = agent::SelfExe();
  if (!self) return Exit1(self.error());
  if (::access(copy->c_str(), F_OK) != 0) {
    Print("No agent copy to refresh.");
    return {};
  }
  auto same = agent::SameFile(*self, *copy);
  if (!same) return Exit1(same.error());
  // The running engine may itself be the store's copy, in which case there is nothing to replace.
  if (*same || *self == *copy) {
    Print("Agent copy is current: " + agent::VersionText());
    return {};
  }
  auto stored = agent::StoredVersion(*copy, run);
  // The copy is replaced only when its version could be read and ReplaceAgentCopy agrees.
  // Otherwise it stays and the printed line gets the version found or the error, still with
  // success.
  if (stored && agent::ReplaceAgentCopy(cli::kBuild, *stored, false)) {
    if (Status s = agent::InstallStoreCopy(*self); !s) return Exit1(s.error());
    Print("Updated " + *copy + " to " + agent::VersionText());
    return {};
  }
  Print(agent::KeptLine(*copy, stored ? *stored : "",
                        stored ? nullptr : &stored.error()));
  return {};
}

Status Uninstall(const proc::Runner& run) {
  auto dir = agent::UnitDir();
  if (!dir) return Exit1(dir.error());
  if (Status s = agent::UninstallUnits(run, *dir, recorder::kUnitName); !s) {
    return Exit1(s.error());
  }
  Print("Agent unloaded; history retained.");
  return {};
}

// Everything is read before the first line is printed, so a failing read leaves no partial report.
// Only the recorder's state may fail without ending the command; it is then shown as unknown.
Status StatusCmd(const proc::Runner& run) {
  auto store = agent::Dir();
  if (!store) return Exit1(store.error());
  auto loaded = agent::UnitActive(run, agent::kTimerUnit);
  if (!loaded) return Exit1(loaded.error());
  auto samples = forecast::ReadSamples(*store, 0);
  if (!samples) return Exit1(samples.error());
  auto recorder = agent::UnitActive(run, recorder::kUnitName);
  Print(fmt::format("Loaded: {}", *loaded));
  if (samples->empty()) {
    Print("Last tick: none");
  } else {
    const cli::Time t{std::chrono::seconds(samples->back().T)};
    // The zone offset is the one in force at the sample's time, not now, so a tick from before a
    // clock change shows the hour it had then.
    Print("Last tick: " + cli::FormatRFC3339Nano(t, cli::LocalOffset(t)));
  }
  Print(fmt::format("Samples: {}", samples->size()));
  Print("Data: " + *store);
  Print(fmt::format("Recorder: {}",
                    recorder ? (*recorder ? "running" : "not running")
                             : "unknown (" + recorder.error().message() + ")"));
  return {};
}

Status NotifyTest() {
  if (Status s = notify::Send("Brevane test notification",
                              "Disk-space alerts are ready.");
      !s) {
    return Exit1(s.error());
  }
  // Success means only that Send reported no error; whether a banner appeared is left to the user
  // to see.
  Print("Notification sent; confirm the desktop banner visually.");
  return {};
}

}  // namespace

Status runAgentWith(Args args, const proc::Runner& run) {
  if (args.size() != 1) return Exit1(Error(kAgentUsage));
  const std::string& word = args[0];
  if (word == "tick") {
    // The other handlers set exit code 1 themselves; Tick's plain errors get it here.
    Status s = Tick();
    if (!s) return Exit1(s.error());
    return s;
  }
  if (word == "install") return Install(run);
  if (word == "refresh") return Refresh(run);
  if (word == "uninstall") return Uninstall(run);
  if (word == "status") return StatusCmd(run);
  if (word == "notify-test") return NotifyTest();
  return Exit1(
      Error(fmt::format("unknown agent command {}", cli::Quote(word))));
}

Status runAgent(Args args) { return runAgentWith(args, proc::Run); }

}  // namespace brevane::cmd
