/*
 * Generates the agent's unit files and installs, removes and queries them by running systemctl
 * through a runner the caller supplies. Manager calls all go through Systemctl, which turns a bad
 * run into an error holding the command's output; callers then search that message or read the
 * exit code to choose their next step. InstallUnits writes the files first, then reloads, enables
 * and restarts, and backs out when one of these fails. UninstallUnits goes on to remove the files
 * whatever the manager answered.
 */
#include "agent/systemd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "agent/paths.h"
#include "cli/text.h"
#include "cli/utf8.h"
#include "files/temp_file.h"
#include "fmt/format.h"

namespace brevane::agent {
namespace {

// Systemctl puts this text into its message and ManagerGone searches for it there, so both have to
// use the same constant.
constexpr char kNoManager[] = "no systemd user manager is running";
// The largest unit file read back to be restored.
constexpr std::uint64_t kMaxUnitBytes = 1u << 20;

bool NoManager(const std::string& out) {
  return out.find("Failed to connect to bus") != std::string::npos ||
         out.find("No medium found") != std::string::npos ||
         out.find("$DBUS_SESSION_BUS_ADDRESS") != std::string::npos;
}

// Called with the whole error message, which works because Systemctl appends the command's output
// to it.
bool NotLoaded(const std::string& out) {
  return out.find("not loaded") != std::string::npos ||
         out.find("does not exist") != std::string::npos ||
         out.find("No such file") != std::string::npos;
}

// Creates each level in turn, as `mkdir -p` does: "/a/b" gives "/a" and then "/a/b". The scan
// starts at index 1 so that the root slash is not taken for a folder of its own. EEXIST is
// accepted, and a folder that already exists keeps its mode.
Status MakeUnitDirs(const std::string& dir) {
  std::string sofar;
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') {
      sofar = dir.substr(0, i);
      if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
        return FailErrno(errno, "mkdir " + sofar);
      }
    }
  }
  return {};
}

}  // namespace

std::string UnitWord(std::string_view s, bool exec) {
  std::string out = "\"";
  while (!s.empty()) {
    const cli::Rune r = cli::DecodeRune(s);
    const unsigned char c = static_cast<unsigned char>(s[0]);
    // Only one byte is consumed here even when decoding failed, so the next round starts at the
    // following byte and a valid character right after a bad byte is still kept whole.
    if (!r.valid || (r.width == 1 && (c < 0x20 || c == 0x7f))) {
      out += fmt::format("\\x{:02x}", c);
      s.remove_prefix(1);
      continue;
    }
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '%') {
      out += "%%";
    } else if (c == '$' && exec) {
      out += "$$";
    } else {
      out.append(s.substr(0, r.width));
    }
    s.remove_prefix(r.width);
  }
  return out + "\"";
}

// The two paths are quoted differently because systemd expands "$" in ExecStart but not in
// Environment. The variable name goes inside the quotes with the path, so a store at "/s t"
// remains one assignment: "BREVANE_HOME=/s t".
std::string ServiceUnitText(const std::string& copy, const std::string& store) {
  return "[Unit]\n"
         "Description=Brevane agent tick (free-space samples, volume facts, "
         "scheduled scans)\n"
         "\n"
         "[Service]\n"
         "Type=oneshot\n"
         "ExecStart=" +
         UnitWord(copy, true) +
         " agent tick\n"
         "Environment=" +
         UnitWord("BREVANE_HOME=" + store, false) +
         "\n"
         // Scans the tick starts run on after it; only the tick itself is
         // stopped with the unit.
         "KillMode=process\n"
         "IOSchedulingClass=idle\n"
         "TimeoutStartSec=15min\n";
}

// OnUnitActiveSec counts from the service's last activation, so OnActiveSec is needed to bring
// about the first one. AccuracySec narrows systemd's default window of one minute, which would be
// coarse against a period of five.
std::string TimerUnitText() {
  return "[Unit]\n"
         "Description=Brevane agent tick every 5 minutes\n"
         "\n"
         "[Timer]\n"
         "OnActiveSec=1s\n"
         "OnUnitActiveSec=300s\n"
         "AccuracySec=10s\n"
         "Unit=app.brevane.agent.service\n"
         "\n"
         "[Install]\n"
         "WantedBy=timers.target\n";
}

Result<std::string> UnitDir() {
  // An empty or relative value is ignored, as the XDG base directory rules ask, and the home
  // folder is used instead.
  if (const char* x = std::getenv("XDG_CONFIG_HOME");
      x != nullptr && *x == '/') {
    return JoinPath(x, "systemd/user");
  }
  auto home = HomeDir();
  if (!home) return std::unexpected(home.error());
  return JoinPath(*home, ".config/systemd/user");
}

Result<std::string> Systemctl(const proc::Runner& run,
                              const std::vector<std::string>& args) {
  // The output is combined because NoManager and NotLoaded look for systemctl's complaints, which
  // it prints on standard error.
  proc::RunSpec spec{.argv = {"systemctl", "--user"},
                     .limit = kSystemctlLimit,
                     .max_output = 256 << 10,
                     .combined = true};
  std::string shown = "systemctl --user";
  for (const std::string& a : args) {
    spec.argv.push_back(a);
    shown += " " + a;
  }
  auto r = run(spec);
  if (!r) return std::unexpected(r.error().Wrap(shown));
  // The missing manager is tested for before the exit code is considered, since systemctl reports
  // it with an ordinary failure status that says nothing about the cause.
  if (Status s = proc::RunError(spec, *r); !s) {
    const std::string out(cli::TrimSpace(r->out));
    if (NoManager(out)) {
      return Fail(fmt::format("{}: {} ({})", shown, kNoManager, out));
    }
    Error e = Error(fmt::format("{}: {}: {}", shown, s.error().message(), out));
    // The status is attached only when the process really exited; UnitActive depends on it to tell
    // an inactive unit from a failed call.
    return std::unexpected(r->exited ? Error::Exit(r->code, e) : e);
  }
  return r->out;
}

namespace {

// A unit file as it was before an install wrote it: its text, or none.
struct Previous {
  std::string path;
  std::optional<std::string> text;
};

// Puts the unit files back as they were; the first error is kept.
void Restore(const std::vector<Previous>& before) {
  for (const Previous& p : before) {
    if (p.text) {
      (void)files::WriteAtomic(p.path, *p.text, 0600);
    } else {
      ::unlink(p.path.c_str());
    }
  }
}

bool ManagerGone(const Error& e) {
  return e.message().find(kNoManager) != std::string::npos;
}

}  // namespace

Status InstallUnits(const proc::Runner& run, const UnitFiles& u) {
  // Nothing has been written at this point, so a failure returns directly without undo.
  if (Status s = MakeUnitDirs(u.dir); !s) return s;
  std::vector<std::pair<std::string, std::string>> files = {
      {kServiceUnit, u.service}, {kTimerUnit, u.timer}};
  if (!u.recorder.empty()) files.emplace_back(u.recorder_name, u.recorder);
  // All or nothing: when the manager cannot take the units, the files go
  // back to what they were.
  std::vector<Previous> before;
  // The old contents are all read before the first write, so undo can run from any later step,
  // even when only one of the files has been replaced.
  for (const auto& [name, text] : files) {
    const std::string path = u.dir + "/" + name;
    auto old = files::ReadFile(path, kMaxUnitBytes);
    before.push_back(
        {path, old ? std::optional(std::move(*old)) : std::nullopt});
  }
  auto undo = [&](Error e) -> Status {
    Restore(before);
    // The manager may already have loaded the new text, so it is told to read the restored files.
    // With no manager the call would only fail again. Its result is dropped because the caller
    // needs the error that started the undo.
    if (!ManagerGone(e)) (void)Systemctl(run, {"daemon-reload"});
    return std::unexpected(std::move(e));
  };
  for (const auto& [name, text] : files) {
    if (Status s = files::WriteAtomic(u.dir + "/" + name, text, 0600); !s) {
      return undo(s.error());
    }
  }
  // The service is left out because the timer starts it; only units that must come up by
  // themselves are enabled.
  std::vector<std::string> units = {kTimerUnit};
  if (!u.recorder.empty()) units.push_back(u.recorder_name);
  if (auto r = Systemctl(run, {"daemon-reload"}); !r) return undo(r.error());
  std::vector<std::string> enable = {"enable"};
  enable.insert(enable.end(), units.begin(), units.end());
  if (auto r = Systemctl(run, enable); !r) return undo(r.error());
  // Restart and not start: a timer that is already active would ignore a start and keep running on
  // its old schedule. It has to follow the reload, or the manager would restart the units from
  // their old text.
  std::vector<std::string> restart = {"restart"};
  restart.insert(restart.end(), units.begin(), units.end());
  if (auto r = Systemctl(run, restart); !r) return undo(r.error());
  return {};
}

Status UninstallUnits(const proc::Runner& run, const std::string& dir,
                      const std::string& recorder_name) {
  // The files go whatever the manager answers: a manager that cannot be
  // reached must not leave them behind. The first error is returned.
  Status first;
  // The timer goes first so that it cannot start the service again while the units are being taken
  // down.
  for (const std::string& unit :
       {std::string(kTimerUnit), std::string(kServiceUnit), recorder_name}) {
    auto r = Systemctl(run, {"disable", "--now", unit});
    if (r || NotLoaded(r.error().message())) continue;
    first = std::unexpected(r.error());
    // The other units would get the same answer, each call taking up to the time limit.
    if (ManagerGone(r.error())) break;
  }
  for (const std::string& name :
       {std::string(kServiceUnit), std::string(kTimerUnit), recorder_name}) {
    const std::string path = dir + "/" + name;
    // A file that is already gone counts as removed. `first` tests true while no error is
    // recorded, so a removal error does not replace one from the manager.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT && first) {
      first = FailErrno(errno, "remove " + path);
    }
  }
  // There is no manager to reload, so the last call is skipped.
  if (!first && ManagerGone(first.error())) return first;
  if (auto r = Systemctl(run, {"daemon-reload"}); !r && first) {
    first = std::unexpected(r.error());
  }
  return first;
}

Result<bool> UnitActive(const proc::Runner& run, const std::string& unit) {
  auto r = Systemctl(run, {"is-active", unit});
  if (r) return true;
  // is-active answers "inactive", "failed" or "unknown" with status 3 (and
  // older managers 4 for an unknown unit).
  const int code = r.error().exit_code();
  if (code == 3 || code == 4) return false;
  return std::unexpected(r.error());
}

}  // namespace brevane::agent
