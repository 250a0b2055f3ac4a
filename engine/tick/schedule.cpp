/*
 * Decides which configured root is due for a scan and starts it as a separate process.
 * ScheduledScans takes the roots in order, hands each one's index time, last attempt, lock and the
 * power state to Decide, and starts at most one scan per call. The attempt times live in a small
 * JSON file that is read once per call and saved before a start. StartScheduledScan picks full or
 * incremental from the run history, builds the command line and starts the child with its standard
 * error going to scan.log.
 */
#include "tick/schedule.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "agent/config_migrate.h"
#include "agent/write_file.h"
#include "cli/json_parse.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"
#include "fmt/format.h"
#include "history/file.h"
#include "proc/runner.h"
#include "protect/rules.h"
#include "store/root_key.h"

namespace brevane::tick {
namespace {

using std::chrono::hours;
using std::chrono::nanoseconds;

constexpr std::size_t kMaxStateBytes = 4 << 20;

std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) {
    line.pop_back();
  }
  return line;
}

nanoseconds IntervalOf(const agent::Config& c) {
  return nanoseconds(
      static_cast<std::int64_t>(c.ScanEveryHours * 3'600'000'000'000.0));
}

std::string IntervalText(const agent::Config& c) {
  return AgeText(IntervalOf(c));
}

}  // namespace

// Batteries and chargers are read from one subdirectory each. Only the first battery that is not a
// peripheral's counts, and percent is set only from a whole number from 0 to 100.
Power ReadPower(const std::string& dir) {
  Power p;
  std::error_code ec;
  bool mains_listed = false, mains_online = false, battery = false;
  std::string battery_status;
  std::vector<std::filesystem::path> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    entries.push_back(e.path());
  }
  // Directory order is unspecified; sorting makes the choice of the first battery the same each
  // time.
  std::sort(entries.begin(), entries.end());
  for (const auto& e : entries) {
    const std::string type = FirstLine(e.string() + "/type");
    if (type == "Mains" || type == "USB") {
      mains_listed = true;
      if (FirstLine(e.string() + "/online") == "1") mains_online = true;
    } else if (type == "Battery") {
      // Peripherals (a mouse's battery) say scope Device.
      if (FirstLine(e.string() + "/scope") == "Device") continue;
      if (!battery) {
        battery = true;
        battery_status = FirstLine(e.string() + "/status");
        const std::string cap = FirstLine(e.string() + "/capacity");
        char* end = nullptr;
        const long v = std::strtol(cap.c_str(), &end, 10);
        if (!cap.empty() && *end == '\0' && v >= 0 && v <= 100) {
          p.percent = static_cast<int>(v);
        }
      }
    }
  }
  p.known = mains_listed || battery;
  if (battery) {
    // A listed charger decides by its online flag, whatever the battery says; the battery's own
    // status is used only when no charger is listed.
    p.on_battery =
        mains_listed ? !mains_online : battery_status == "Discharging";
  }
  return p;
}

std::string AgeText(nanoseconds d) {
  using namespace std::chrono;
  // Rounded to the nearest minute, halves up.
  const std::int64_t ns = d.count();
  const std::int64_t minute = 60'000'000'000;
  // Adding half a minute before dividing rounds 90 s to 2m0s. The -1 for negatives sends halves
  // upwards too: -90 s gives -1m0s and -30 s gives 0s.
  std::int64_t mins =
      ns >= 0 ? (ns + minute / 2) / minute : -((-ns + minute / 2 - 1) / minute);
  if (mins == 0) return "0s";
  std::string sign;
  if (mins < 0) {
    sign = "-";
    mins = -mins;
  }
  if (mins >= 60) return fmt::format("{}{}h{}m0s", sign, mins / 60, mins % 60);
  return fmt::format("{}{}m0s", sign, mins);
}

// The checks run in order and the first that applies gives the reason, so a running scan is
// reported before a fresh index. Battery comes last among the refusals and so matters only to a
// root that is otherwise due.
Decision Decide(cli::Time now, std::optional<cli::Time> newest,
                std::optional<cli::Time> attempt, const Power& power,
                bool running, const agent::Config& c) {
  if (c.Manual) return {false, "scans are manual only (scan-every manual)"};
  if (running) return {false, "another scan of this root is running"};
  const nanoseconds interval = IntervalOf(c);
  if (newest && now - *newest < interval) {
    return {false, fmt::format("index is {} old (every {})",
                               AgeText(now - *newest), IntervalText(c))};
  }
  // Holds back retries after an attempt that left no new index: with a 24-hour interval for one
  // hour, with a half-hour interval for 30 minutes.
  if (attempt && now - *attempt < std::min<nanoseconds>(interval, hours(1))) {
    return {false, "attempted " + AgeText(now - *attempt) + " ago"};
  }
  // An unknown charge, below 0, does not block. With a minimum of 20, 19% waits and 20% scans.
  if (power.known && power.on_battery && power.percent >= 0 &&
      power.percent < c.MinBatteryPercent) {
    return {false, fmt::format("on battery at {}% (below {}%)", power.percent,
                               c.MinBatteryPercent)};
  }
  if (!newest) return {true, "no index yet"};
  return {true, fmt::format("index is {} old", AgeText(now - *newest))};
}

// Every failure gives an empty state rather than an error, so a missing or damaged file means no
// known attempts and Decide skips its retry check.
ScanState LoadScanState(const std::string& store_dir) {
  ScanState state;
  const std::string path = store_dir + "/" + kScanStateName;
  auto fd = files::OpenOwnFile(path);
  if (!fd) return state;
  files::Fd held(*fd);
  struct stat st {};
  if (::fstat(held.get(), &st) != 0 ||
      static_cast<std::size_t>(st.st_size) > kMaxStateBytes) {
    return state;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  if (!files::ReadAt(held.get(), text.data(), text.size(), 0)) return state;
  auto doc = cli::ParseJSON(text, 8);
  if (!doc || !doc->is_object()) return state;
  auto last = doc->find("lastAttempt");
  if (last == doc->end() || !last->is_object()) return state;
  for (const auto& [root, t] : last->items()) {
    if (t.is_number_integer()) state[root] = t.get<std::int64_t>();
  }
  return state;
}

Status SaveScanState(const ScanState& state, const std::string& store_dir) {
  nlohmann::json last = nlohmann::json::object();
  for (const auto& [root, t] : state) last[root] = t;
  const nlohmann::json doc = {{"lastAttempt", last}};
  if (::mkdir(store_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + store_dir);
  }
  // The replace handler stands in for bytes that are not valid UTF-8, which a path may hold; dump
  // would throw on them by default.
  return agent::WriteFileAtomic(
      store_dir + "/" + kScanStateName,
      doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

Mode ScheduledMode(const std::vector<history::Run>& runs, cli::Time now) {
  // Read from the back, so the last full run that ended as done or timed_out decides; incremental
  // or stalled runs are passed over. If it began 23 hours ago the answer is incremental, at 24
  // hours or more it is full.
  for (auto it = runs.rbegin(); it != runs.rend(); ++it) {
    if (it->Mode != "full" ||
        (it->Outcome != "done" && it->Outcome != "timed_out")) {
      continue;
    }
    if (now - it->Start < hours(24)) return {true, "incremental"};
    return {false, "full: the daily verification (last full scan " +
                       AgeText(now - it->Start) + " ago)"};
  }
  return {false, "full: no full scan yet"};
}

std::vector<std::string> ScanCommand(const std::string& exe,
                                     const std::string& root,
                                     const std::vector<std::string>& excludes,
                                     const std::string& priority,
                                     const std::string& throttle,
                                     bool incremental) {
  std::vector<std::string> argv;
  // ionice class 3 is the idle class. Each wrapper replaces itself with the next program, so the
  // started process ends up being the scan.
  if (priority != "standard") {
    argv = {"/usr/bin/ionice", "-c", "3", "/usr/bin/nice", "-n", "10"};
  }
  for (std::string a : {exe, std::string("scan"), std::string("--scheduled"),
                        priority, std::string("--throttle"), throttle,
                        std::string("--depth"), std::string("0")}) {
    argv.push_back(std::move(a));
  }
  if (incremental) argv.push_back("--incremental");
  for (const std::string& e : excludes) {
    argv.push_back("--exclude");
    argv.push_back(e);
  }
  argv.push_back(root);
  return argv;
}

Status StartScheduledScan(const std::string& store_dir, const std::string& exe,
                          const std::string& root,
                          const std::vector<std::string>& excludes,
                          const std::string& priority,
                          const std::string& throttle, cli::Time now) {
  const history::Runs runs = history::Read(store_dir, store::RootKey(root));
  const Mode mode = ScheduledMode(runs.runs, now);
  const std::vector<std::string> argv =
      ScanCommand(exe, root, excludes, priority, throttle, mode.incremental);
  if (::mkdir(store_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + store_dir);
  }
  const std::string log_path = store_dir + "/scan.log";
  auto opened =
      files::OpenOwnFile(log_path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!opened) return std::unexpected(opened.error());
  files::Fd log(*opened);
  const std::string line = fmt::format(
      "{} scan {} ({}, throttle {}, {})\n",
      cli::FormatRFC3339Nano(std::chrono::floor<std::chrono::seconds>(now),
                             cli::LocalOffset(now)),
      root, priority, throttle, mode.reason);
  // Written before the child starts, so this line stands above whatever that scan writes to the
  // same file.
  if (Status s = files::WriteFd(log.get(), line.data(), line.size(), log_path);
      !s) {
    return s;
  }
  auto pid =
      proc::StartDetached({.argv = argv, .out_fd = -1, .err_fd = log.get()});
  if (!pid) return std::unexpected(pid.error());
  return {};
}

void ScheduledScans(cli::Time now, const std::string& store_dir,
                    const std::string& home, const Logger& log,
                    const ScanOps& ops) {
  if (!ops.start || !ops.newest || !ops.locked) return;
  // Runs before LoadConfig, so that roots it adds are already in the configuration used below.
  if (auto changed = agent::MigrateConfig(store_dir, home); !changed) {
    log(fmt::format("config migration: {}", changed.error().message()));
  } else if (*changed) {
    std::string list;
    for (const std::string& r : agent::DefaultRoots()) {
      list += (list.empty() ? "" : " ") + r;
    }
    log(fmt::format("config: added the default roots [{}] that were missing",
                    list));
  }
  const agent::LoadedConfig loaded = agent::LoadConfig(store_dir, home);
  if (loaded.error) {
    log(fmt::format("scan config: {} (using defaults)",
                    loaded.error->message()));
  }
  const agent::Config& config = loaded.config;
  if (config.Manual) return;
  ScanState state = LoadScanState(store_dir);
  const Power power = ops.battery ? ops.battery() : Power{};
  for (const std::string& root : config.Roots) {
    std::error_code ec;
    const bool dir = std::filesystem::is_directory(root, ec);
    if (!dir) {
      log(fmt::format("scan {}: skipped: not a directory ({})", root,
                      ec ? ec.message() : "not a folder"));
      continue;
    }
    const std::optional<cli::Time> newest = ops.newest(root);
    std::optional<cli::Time> attempt;
    if (auto it = state.find(root); it != state.end()) {
      attempt = cli::Time(std::chrono::seconds(it->second));
    }
    bool running = false;
    if (ops.locked(root)) {
      running = true;
      if (ops.reclaim) {
        const agent::Reclaimed r = ops.reclaim(root);
        if (!r.text.empty()) log(fmt::format("scan {}: {}", root, r.text));
        // A lock taken over no longer counts as a running scan, so the root can be rescanned in
        // this same call.
        running = !r.reclaimed;
      }
    }
    const Decision d = Decide(now, newest, attempt, power, running, config);
    if (!d.scan) {
      // An index still fresh is the ordinary case and is not logged. This relies on the wording in
      // Decide: change the text there and here together.
      if (!d.reason.starts_with("index is")) {
        log(fmt::format("scan {}: not now: {}", root, d.reason));
      }
      continue;
    }
    // Noted before the start, so a start that fails is also held back by Decide. A failed save is
    // only logged and the scan still goes ahead.
    state[root] = std::chrono::floor<std::chrono::seconds>(now)
                      .time_since_epoch()
                      .count();
    if (Status s = SaveScanState(state, store_dir); !s) {
      log(fmt::format("scan state: {}", s.error().message()));
    }
    const bool fda = ops.full_disk_access && ops.full_disk_access(home);
    std::vector<std::string> excludes = config.Exclude;
    for (std::string& e :
         protect::Excludes(home, fda, config.IncludeProtected, {})) {
      excludes.push_back(std::move(e));
    }
    Status s = ops.start(root, excludes, config.ScanPriority, config.Throttle);
    if (!s) {
      log(fmt::format("scan {}: start failed: {}", root, s.error().message()));
    } else {
      log(fmt::format("scan {}: started ({})", root, d.reason));
    }
    // One start per call, whether it worked or not. The next call finds this root attempted lately
    // and can move on to a later one.
    return;
  }
}

}  // namespace brevane::tick
