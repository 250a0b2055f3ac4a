/*
 * Tracks the walk's workers and stops the walk once, for the first reason that comes up. Too many
 * abandoned folders or a silent period lead to stop, while a lister that cannot start leads to
 * fail; both record an error only if none is kept yet, then log and cancel. The mutex guards the
 * worker slots, the abandoned list and the kept errors, and is released before the logger or the
 * cancel function runs. Progress is a lone atomic timestamp that workers update without the lock
 * and the watchdog reads on each tick.
 */
#include "scan/supervise.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "cli/duration.h"

namespace brevane::scan {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using std::chrono::seconds;

std::string join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ", ";
    out += items[i];
  }
  return out;
}

// Rounds d to the nearest multiple of unit, halves away from zero.
template <class Unit>
nanoseconds roundTo(nanoseconds d) {
  // Integer division truncates toward zero, so negative values are mirrored, rounded and negated
  // back. In seconds, 2.5 s becomes 3 s and -2.5 s becomes -3 s.
  auto unit = duration_cast<nanoseconds>(Unit(1)).count();
  auto n = d.count();
  auto half = unit / 2;
  auto q = n >= 0 ? (n + half) / unit : -((-n + half) / unit);
  return nanoseconds(q * unit);
}

// Zero and negative settings both mean "use the default".
Duration orDefault(Duration d, Duration def) { return d.count() > 0 ? d : def; }

}  // namespace

std::int64_t mono() {
  // Set by the first call, so values compare only within one process.
  static const auto start = std::chrono::steady_clock::now();
  return duration_cast<nanoseconds>(std::chrono::steady_clock::now() - start)
      .count();
}

const Error& ErrStalled() {
  static const Error e = Error::Sentinel("scan stopped");
  return e;
}

std::string StalledError::Text() const {
  return fmt::format("scan stopped: {}; stuck on: {}", Reason,
                     join(detail ? *detail : Paths));
}

Error StalledError::AsError() const { return ErrStalled().Retext(Text()); }

std::vector<std::string> trimFor(const std::vector<std::string>& detail) {
  std::vector<std::string> out;
  out.reserve(detail.size());
  for (const std::string& d : detail) {
    // Searches from the end because a path may itself contain the marker: "/a (for b) (for 3s)" is
    // cut to "/a (for b)".
    std::size_t at = d.rfind(" (for ");
    out.push_back(at == std::string::npos ? d : d.substr(0, at));
  }
  return out;
}

supervision::supervision(int workers, std::function<void()> cancel)
    : last(mono()),
      cur_(static_cast<std::size_t>(std::max(workers, 1))),
      cancel_(std::move(cancel)) {}

void supervision::begin(int worker, std::string path) {
  std::lock_guard lock(mu_);
  if (worker < 0 || static_cast<std::size_t>(worker) >= cur_.size()) return;
  cur_[worker] = {std::move(path), mono()};
}

void supervision::end(int worker) {
  std::lock_guard lock(mu_);
  if (worker < 0 || static_cast<std::size_t>(worker) >= cur_.size()) return;
  // An empty path marks the slot idle, and stalled skips it.
  cur_[worker] = {};
}

void supervision::abandoned(const std::string& path, const Options& opt) {
  const int most =
      opt.MaxAbandoned > 0 ? opt.MaxAbandoned : kDefaultMaxAbandoned;
  // The folder that crosses the limit stops the walk, naming exactly the
  // folders up to it: one that times out a moment later, on another
  // worker, did not stop anything.
  std::optional<std::vector<std::string>> stopping;
  {
    std::lock_guard lock(mu_);
    left_.push_back(path);
    // left_ only grows, so equality holds for exactly one call; "greater than" would make each
    // later folder stop the walk again.
    if (static_cast<int>(left_.size()) == most + 1) stopping = left_;
  }
  Duration timeout = orDefault(opt.DirTimeout, kDefaultDirTimeout);
  // Runs without the lock because the logger may call back into this object, and std::mutex must
  // not be locked twice by one thread.
  opt.logf(fmt::format(
      "brevane: {}: no answer for {}; left out of this scan (its last-known "
      "size is carried)",
      path, cli::FormatDuration(timeout)));
  if (stopping) {
    StalledError err;
    err.Reason = fmt::format("{} folders stopped answering (more than {})",
                             stopping->size(), most);
    err.Paths = std::move(*stopping);
    stop(std::move(err), opt);
  }
}

void supervision::fail(Error err, const Options& opt) {
  {
    std::lock_guard lock(mu_);
    // At most one of err_ and broken_ is ever set, and whichever came first stays.
    if (err_ || broken_) return;
    broken_ = err;
  }
  opt.logf("brevane: " + err.message());
  if (cancel_) cancel_();
}

bool supervision::stalled(std::int64_t tick, const Options& opt) {
  Duration limit = orDefault(opt.StallTimeout, kDefaultStallTimeout);
  // The acquire load pairs with the release store in progressAt.
  nanoseconds idle(mono() - last.load(std::memory_order_acquire));
  if (idle < limit) return false;
  StalledError err;
  std::vector<std::string> detail;
  {
    std::lock_guard lock(mu_);
    for (const inFlight& f : cur_) {
      if (f.path.empty()) continue;
      // A worker may begin a folder after tick was read, giving a slightly negative age; roundTo
      // brings that to zero.
      detail.push_back(fmt::format(
          "{} (for {})", f.path,
          cli::FormatDuration(roundTo<seconds>(nanoseconds(tick - f.since)))));
    }
  }
  // Must come before detail is moved from on the next step.
  err.Paths = trimFor(detail);
  err.detail = std::move(detail);
  err.Reason = fmt::format("no progress for {}",
                           cli::FormatDuration(roundTo<milliseconds>(idle)));
  stop(std::move(err), opt);
  // True even when stop kept an earlier error, since the walk is silent either way and the
  // watchdog has to move on to its grace wait.
  return true;
}

void supervision::stop(StalledError err, const Options& opt) {
  std::string text;
  {
    std::lock_guard lock(mu_);
    if (err_ || broken_) return;
    // Taken before err is moved into the member, for logging after the lock is released.
    text = err.Text();
    err_ = std::move(err);
  }
  opt.logf("brevane: " + text);
  if (cancel_) cancel_();
}

std::optional<Error> supervision::failure() const {
  std::lock_guard lock(mu_);
  if (broken_) return broken_;
  if (!err_) return std::nullopt;
  return err_->AsError();
}

std::optional<StalledError> supervision::failureDetail() const {
  std::lock_guard lock(mu_);
  // Empty when the walk ended through fail, which has no list of folders.
  return err_;
}

std::vector<std::string> supervision::abandonedPaths() const {
  std::lock_guard lock(mu_);
  return left_;
}

Duration watchdogTick(Duration stallTimeout) {
  // A timeout of 8 s is checked every 2 s; 60 s is capped at 5 s, and 20 ms is raised to 10 ms.
  Duration quarter = stallTimeout / 4;
  return std::min<Duration>(seconds(5),
                            std::max<Duration>(milliseconds(10), quarter));
}

void watchdog(const std::shared_ptr<supervision>& sup,
              const std::shared_ptr<Signal>& done, const Options& opt) {
  Duration tick =
      watchdogTick(orDefault(opt.StallTimeout, kDefaultStallTimeout));
  for (;;) {
    // Waiting on done doubles as the sleep between checks, so a finished walk ends the watchdog at
    // once. A stop made elsewhere does not leave this loop by itself: that takes done or a full
    // silent period.
    if (done->WaitFor(tick)) return;
    if (sup->stalled(mono(), opt)) break;
    if (opt.Alive) opt.Alive();
  }
  // The walk has been cancelled; OnWedged is called only if it still has not finished when the
  // grace runs out.
  if (done->WaitFor(orDefault(opt.stallGrace, kDefaultStallGrace))) return;
  if (opt.OnWedged) {
    std::optional<Error> failure = sup->failure();
    opt.OnWedged(failure ? *failure : ErrStalled());
  }
}

}  // namespace brevane::scan
