/*
 * Starts a scan child for a root and follows it to its end on a relay thread. opRescan checks the
 * request, spawns the child with its two output streams on pipes, records it in the server's scan
 * table and hands the read ends to a Relay. The relay turns standard error into progress events or
 * kept lines, gathers standard output as the result document, reaps the child and emits one
 * closing event. opCancelScan only sets flags in the shared table entry; the relay sends the
 * signals. The table is touched under the server lock, which the relay takes for itself.
 */
#include "serve/rescan.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "cli/json_parse.h"
#include "cli/time.h"
#include "files/fd.h"
#include "proc/spawn.h"
#include "protect/policy.h"
#include "scan/throttle.h"
#include "serve/ops.h"
#include "store/canonical.h"
#include "threads/start.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;
using files::Fd;

// The most of a child's standard output kept: its result document is
// small (the scan runs with --depth 0).
constexpr std::size_t kMaxOut = 16 << 20;
// Bounds how long the relay sleeps in poll, and so how late it notices a stop request or the
// child's end while the pipes are quiet.
constexpr int kPollMs = 50;

// The keys of a progress line that are relayed.
constexpr std::array<const char*, 16> kProgressKeys{"dirs",
                                                    "entries",
                                                    "bytes",
                                                    "bytes_h",
                                                    "dirs_done",
                                                    "entries_done",
                                                    "estimated_total",
                                                    "estimated_total_source",
                                                    "eta_seconds",
                                                    "eta_h",
                                                    "rate",
                                                    "stalled",
                                                    "elapsed_s",
                                                    "current_path",
                                                    "phase",
                                                    "mode"};

std::string StartedNow() {
  // Flooring to whole seconds leaves the nanosecond formatter no fraction to print.
  const cli::Time now =
      std::chrono::floor<std::chrono::seconds>(cli::RealNow());
  return cli::FormatRFC3339Nano(now, cli::LocalOffset(now));
}

// The progress event of one standard-error line; none for any other line.
std::optional<json> ProgressOf(std::string_view line) {
  // A cheap test that spares ordinary log lines the JSON parse.
  if (line.empty() || line.front() != '{') return std::nullopt;
  auto doc = cli::ParseJSON(line, 8);
  if (!doc || !doc->is_object()) return std::nullopt;
  auto ev = doc->find("event");
  if (ev == doc->end() || *ev != "progress") return std::nullopt;
  // The three counts must be present as integers, since Line copies them into the scan table. A
  // line without one of them is treated as ordinary text.
  for (const char* k : {"dirs", "entries", "bytes"}) {
    auto it = doc->find(k);
    if (it == doc->end() || !it->is_number_integer()) return std::nullopt;
  }
  json out = json::object();
  out["event"] = "progress";
  // Keys outside the list are dropped, and a listed key the child did not send is left out rather
  // than sent as null.
  for (const char* k : kProgressKeys) {
    if (auto it = doc->find(k); it != doc->end()) out[k] = *it;
  }
  return out;
}

// The library throws when the value is not a number; returning 0 keeps that exception from leaving
// the relay thread.
template <class T>
T IntOf(const json& v) {
  try {
    return v.get<T>();
  } catch (const json::exception&) {
    return 0;
  }
}

// Everything one rescan's relay thread owns.
struct Relay {
  Server* s = nullptr;
  // Signals go to -pid, so this must also be the id of the child's process group.
  pid_t pid = 0;
  Fd err;
  Fd out;
  // The canonical path, which is the key of this rescan in the server's scan table.
  std::string root;
  // Shared with the table's ScanState, so cancel_scan can set it without reaching the relay.
  std::shared_ptr<std::atomic<bool>> stop;

  void Run();

 private:
  void Line(std::string_view line);
  // Reaps the child without waiting; true once it is reaped.
  bool Reaped();

  KeptLines kept_;
  std::string result_;
  bool result_too_large_ = false;
  // The raw wait status, empty until the child is reaped; -1 means waitpid failed and the real
  // status is unknown.
  std::optional<int> status_;
};

// Runs for each standard-error line. The table is updated inside its own block so the server lock
// is released before emit, and a slow reader of the output does not hold up requests.
void Relay::Line(std::string_view line) {
  auto ev = ProgressOf(line);
  if (!ev) {
    kept_.Add(line);
    return;
  }
  {
    auto lock = s->lock();
    auto it = s->scans().find(root);
    if (it != s->scans().end()) {
      it->second.Dirs = IntOf<std::int64_t>((*ev)["dirs"]);
      it->second.Entries = IntOf<std::int64_t>((*ev)["entries"]);
      it->second.Bytes = IntOf<std::uint64_t>((*ev)["bytes"]);
    }
  }
  (*ev)["root"] = root;
  (void)s->emit(*ev);
}

bool Relay::Reaped() {
  // A reaped pid may be reused by the system, so it is not waited for again.
  if (status_) return true;
  int status = 0;
  const pid_t done = ::waitpid(pid, &status, WNOHANG);
  if (done == pid) status_ = status;
  // An interrupted wait leaves the status open for the next round; any other error will not get
  // better by retrying.
  if (done < 0 && errno != EINTR) status_ = -1;
  return status_.has_value();
}

// Serves both pipes from one loop, then settles the exit status, derives the outcome from it and
// the result document, removes the table entry and emits the closing event.
void Relay::Run() {
  ErrLines lines;
  auto on_line = [this](std::string_view l) { Line(l); };
  std::optional<Clock::time_point> term_at;
  std::optional<Clock::time_point> ended_at;
  bool killed = false;
  char buf[65536];
  while (err.get() >= 0 || out.get() >= 0) {
    if (!Reaped()) {
      // Signals are sent only while the child is unreaped, as its pid cannot pass to another
      // process before that. A cancelled server context stops the child just as cancel_scan does.
      if (!term_at && (stop->load() || s->ctx().cancelled())) {
        ::kill(-pid, SIGTERM);
        term_at = Clock::now();
      }
      if (term_at && !killed && Clock::now() - *term_at >= kStopGrace) {
        ::kill(-pid, SIGKILL);
        killed = true;
      }
    } else if (!ended_at) {
      ended_at = Clock::now();
    }
    // Something the child started may hold its pipes open after it
    // ended; they are given up a little later.
    if (ended_at && Clock::now() - *ended_at >= kStopGrace) break;

    std::array<pollfd, 2> fds{pollfd{err.get(), POLLIN, 0},
                              pollfd{out.get(), POLLIN, 0}};
    // poll skips negative descriptors, so a pipe already closed needs no special case while the
    // other is still served.
    const int ready = ::poll(fds.data(), fds.size(), kPollMs);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Fd& fd = i == 0 ? err : out;
      const ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero is end of file and a negative count a lasting error. Either way the pipe is closed,
      // and the loop ends once both are.
      if (n <= 0) {
        fd.Reset();
        continue;
      }
      const std::string_view got(buf, static_cast<std::size_t>(n));
      if (i == 0) {
        lines.Feed(got, on_line);
      } else if (result_.size() + got.size() <= kMaxOut) {
        result_.append(got);
      } else {
        // The excess is read and thrown away, so the child does not block on a full pipe and can
        // still exit.
        result_too_large_ = true;
      }
    }
  }
  // Hands over a last line that had no newline, which must happen before the kept lines are joined
  // for a scan_failed event.
  lines.Finish(on_line);
  err.Reset();
  out.Reset();
  if (!status_) {
    // The pipes closed: the child has ended or is about to.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    status_ = status;
  }

  std::optional<std::string> failure;
  std::string index;
  // Tested first because -1 is not a real wait status and the macros below would decode it as one.
  if (*status_ == -1) {
    failure = "scan: lost track of the child process";
  } else if (!WIFEXITED(*status_) || WEXITSTATUS(*status_) != 0) {
    failure = "scan: " + proc::DescribeStatus(*status_);
  } else if (result_too_large_) {
    failure = "scan: result too large";
  } else {
    auto doc = cli::ParseJSON(result_);
    if (!doc) {
      failure = "scan: unreadable result: " + doc.error().message();
    } else if (!doc->is_object()) {
      failure = "scan: unreadable result: not a JSON object";
    } else if (auto it = doc->find("index"); it != doc->end() &&
                                             it->is_string() &&
                                             !it->get<std::string>().empty()) {
      index = it->get<std::string>();
    } else {
      failure = "scan: finished without saving an index";
    }
  }

  bool cancelled = false;
  {
    auto lock = s->lock();
    auto it = s->scans().find(root);
    if (it != s->scans().end()) {
      // The flag is read and the entry erased under one lock, so a cancel_scan either counts here
      // or finds no scan. Erasing before the closing event lets a client start a new rescan as
      // soon as it sees that event.
      cancelled = it->second.cancelled;
      s->scans().erase(it);
    }
  }

  json ev = json::object();
  ev["root"] = root;
  // A saved index wins over a late cancel: if the child exits with 0 and names its index after the
  // flag was set, the event is still indexed. A failure counts as scan_cancelled only when
  // cancel_scan asked for it, so a child stopped by the server's shutdown reports scan_failed.
  if (!cancelled || (!failure && !index.empty())) {
    if (failure) {
      ev["event"] = "scan_failed";
      ev["error"] = *failure;
      ev["stderr"] = kept_.Joined();
    } else {
      ev["event"] = "indexed";
      ev["index"] = index;
    }
  } else {
    // What the stopped child left behind goes, unless another scan of the
    // root holds its lock now and may be using it.
    if (auto held = s->st().LockRoot(root, false)) {
      (void)s->st().SweepTemps(root);
    }
    ev["event"] = "scan_cancelled";
  }
  (void)s->emit(ev);
}

// Returns the read end first, then the write end. Close-on-exec keeps other child processes from
// inheriting a write end and holding the pipe open.
Result<std::pair<Fd, Fd>> Pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return FailErrno(errno, "rescan: pipe");
  return std::pair<Fd, Fd>(Fd(fds[0]), Fd(fds[1]));
}

}  // namespace

std::string KeptLines::Joined() const {
  std::string out;
  for (const std::string& l : lines_) {
    if (!out.empty()) out += '\n';
    out += l;
  }
  return out;
}

std::vector<std::string> rescanArgs(int throttle,
                                    const std::vector<std::string>& allow,
                                    bool incremental, const std::string& root) {
  std::vector<std::string> args{
      "scan",
      "--progress",
      "--json",
      "--depth",
      "0",
      "--throttle",
      throttle == 0 ? "none" : std::to_string(throttle)};
  // The flag is repeated for each folder: /a and /b give --allow-protected /a --allow-protected
  // /b.
  for (const std::string& dir : allow) {
    args.push_back("--allow-protected");
    args.push_back(dir);
  }
  if (incremental) args.push_back("--incremental");
  args.push_back(root);
  return args;
}

// Checks that can refuse the request come before the pipes and the child, so a refusal leaves
// nothing to undo.
Result<json> opRescan(Server& s, const Request& req) {
  if (req.root.empty()) return Fail("rescan: root required");
  auto throttle =
      scan::ParseThrottle(req.throttle.empty() ? "none" : req.throttle);
  if (!throttle) return Fail(throttle.error().Wrap("rescan"));
  auto policy = protect::PolicyFor(req.root, false, false, req.allow);
  if (!policy) return Fail("rescan: " + policy.error().message());
  struct stat st;
  // lstat does not follow a final symbolic link, so a link to a folder is refused.
  if (::lstat(req.root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return Fail("rescan: " + req.root + " is not a directory");
  }
  auto root = store::Canonical(req.root);
  if (!root) return std::unexpected(root.error());
  // Compared in canonical form, so two spellings of one folder count as the same scan.
  if (s.scans().contains(*root)) {
    return Fail("rescan: " + *root + " is already being scanned");
  }
  auto exe = proc::SelfExe();
  if (!exe) return std::unexpected(exe.error());

  auto err = Pipe();
  if (!err) return std::unexpected(err.error());
  auto out = Pipe();
  if (!out) return std::unexpected(out.error());
  proc::SpawnSpec spec;
  // The running build, not whatever replaced its file since: an update in
  // place must not break the rescans of a session started before it.
  spec.Program = proc::kRunningImage;
  spec.Argv.push_back(*exe);
  for (std::string& a :
       rescanArgs(*throttle, policy->Allow, req.incremental, *root)) {
    spec.Argv.push_back(std::move(a));
  }
  spec.Stdout = out->second.get();
  spec.Stderr = err->second.get();
  auto pid = proc::Spawn(spec);
  if (!pid) return std::unexpected(pid.error());
  // The parent must drop its write ends, or the relay would see no end of file and would give up
  // only kStopGrace after the child ended.
  out->second.Reset();
  err->second.Reset();

  auto relay = std::make_shared<Relay>();
  relay->s = &s;
  relay->pid = *pid;
  relay->err = std::move(err->first);
  relay->out = std::move(out->first);
  relay->root = *root;
  relay->stop = std::make_shared<std::atomic<bool>>(false);
  // Entered before the relay starts, so its first progress line finds the entry.
  s.scans()[*root] =
      ScanState{*pid, *root, StartedNow(), 0, 0, 0, false, relay->stop};
  // The relay sits behind a shared pointer because std::function needs a copyable callable and the
  // descriptors it owns can only be moved.
  auto started = s.startRelay([relay] { relay->Run(); });
  if (!started) {
    // Without a relay nobody else would reap the child, so it is killed and waited for here.
    s.scans().erase(*root);
    ::kill(-*pid, SIGKILL);
    int status = 0;
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(started.error());
  }
  return json{{"started", true}, {"pid", *pid}, {"root", *root}};
}

Result<json> opCancelScan(Server& s, const Request& req) {
  auto canonical =
      req.root.empty() ? Fail("no root") : store::Canonical(req.root);
  // When the path cannot be made canonical the text is looked up as given, so a root already in
  // canonical form can still be cancelled.
  const std::string root = canonical ? *canonical : req.root;
  auto it = s.scans().find(root);
  if (it == s.scans().end()) {
    return Fail("cancel_scan: " + root + " is not being scanned");
  }
  // cancelled chooses the closing event and stop makes the relay signal the child. The entry stays
  // until the relay erases it, so a new rescan of the root is refused until then.
  it->second.cancelled = true;
  it->second.stop->store(true);
  return json{{"cancelled", true}, {"root", root}};
}

}  // namespace brevane::serve
