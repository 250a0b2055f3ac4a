#include "recorder/recorder.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "agent/config.h"
#include "bridge/events.h"
#include "recorder/batch.h"
#include "recorder/mounts.h"
#include "recorder/watcher.h"
#include "store/store.h"

namespace brevane::recorder {
namespace {

using Clock = std::chrono::steady_clock;

// How long the kernel queue is left to fill after a read. The queue holds
// 16,384 events, so this keeps up with over 300,000 events a second.
constexpr auto kReadRest = std::chrono::milliseconds(50);

// The roots grouped by the device they are on; roots that can't be
// reached now are left out until they can.
std::map<std::uint64_t, std::vector<std::string>> ByDevice(
    const std::vector<std::string>& roots) {
  std::map<std::uint64_t, std::vector<std::string>> out;
  for (const std::string& r : roots) {
    struct stat st {};
    if (r.empty() || r[0] != '/' || ::lstat(r.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
      continue;
    }
    out[static_cast<std::uint64_t>(st.st_dev)].push_back(r);
  }
  for (auto& [dev, list] : out) std::sort(list.begin(), list.end());
  return out;
}

Result<std::unique_ptr<Watcher>> Choose(const Options& opt,
                                        const std::string& skip) {
  if (opt.Backend == "inotify") return NewInotifyWatcher(skip, opt.MaxWatches);
  auto fan = NewFanotifyWatcher(skip);
  if (fan || opt.Backend == "fanotify") return fan;
  // Run as a user (the user unit) fanotify may start but not mark a file
  // system: inotify records all the same.
  opt.Log("fanotify can't record here (" + fan.error().message() +
          "): watching with inotify");
  return NewInotifyWatcher(skip, opt.MaxWatches);
}

class Loop {
 public:
  Loop(const Options& opt, std::unique_ptr<Watcher> w)
      : opt_(opt), w_(std::move(w)) {}

  // Reads the roots again and follows them.
  void SyncRoots() {
    auto roots = opt_.Roots ? opt_.Roots() : StoreRoots();
    if (!roots) {
      opt_.Log("can't read the indexed roots: " + roots.error().message());
      return;
    }
    auto want = ByDevice(*roots);
    NoteLost(*roots, want);
    for (auto it = watched_.begin(); it != watched_.end();) {
      if (want.contains(it->first)) {
        ++it;
        continue;
      }
      const std::uint64_t dev = it->first;
      w_->Unwatch(dev);
      batch_.Forget(dev);
      uncovered_.erase(dev);
      lost_.erase(dev);
      if (auto s = bridge::DropJournal(dev); !s) {
        opt_.Log("can't remove a journal: " + s.error().message());
      }
      opt_.Log("stopped recording device " + std::to_string(dev));
      it = watched_.erase(it);
    }
    for (const auto& [dev, roots_here] : want) {
      auto it = watched_.find(dev);
      if (it != watched_.end() && it->second.roots == roots_here &&
          it->second.complete &&
          std::ranges::all_of(roots_here, [&](const std::string& r) {
            return w_->Covers(dev, r);
          })) {
        continue;
      }
      const bool started = it != watched_.end() && it->second.started;
      auto fresh = w_->Watch(dev, roots_here, batch_);
      if (!fresh) {
        opt_.Log("can't watch device " + std::to_string(dev) + ": " +
                 fresh.error().message());
        continue;
      }
      Device& d = watched_[dev];
      d.roots = roots_here;
      d.complete = true;
      if (!started) {
        // The watches are in place: from here on nothing is missed, and
        // what came before belongs to no history.
        auto uuid = bridge::StartJournal(dev);
        if (!uuid) {
          opt_.Log("can't start the journal of device " + std::to_string(dev) +
                   ": " + uuid.error().message());
          d.complete = false;
          continue;
        }
        d.started = true;
        opt_.Log("recording device " + std::to_string(dev) + " with " +
                 w_->Name() + " (" + w_->Describe() + ")");
      } else {
        // A root newly covered (or covered again) on a device with a
        // history: what changed in it before its watches landed went
        // unseen.
        for (const std::string& r : *fresh) {
          batch_.Add(dev, r, bridge::kEventMustScanSubDirs);
        }
      }
    }
  }

  // Roots of the store that were watched on a device and are not found
  // there now (moved away, deleted): whatever comes back at their path
  // was not watched, so until it is, every replay rescans them whole.
  void NoteLost(const std::vector<std::string>& listed_roots,
                const std::map<std::uint64_t, std::vector<std::string>>& want) {
    const std::set<std::string> listed(listed_roots.begin(),
                                       listed_roots.end());
    std::set<std::string> found;
    for (const auto& [dev, list] : want) found.insert(list.begin(), list.end());
    for (const auto& [dev, d] : watched_) {
      for (const std::string& r : d.roots) {
        if (listed.contains(r) && !found.contains(r) &&
            lost_[dev].insert(r).second) {
          publish_ = true;
        }
      }
    }
    // Found again (Watch below covers it and says so in the journal), or
    // no longer in the store.
    for (auto& [dev, roots] : lost_) {
      publish_ |= std::erase_if(roots, [&](const std::string& r) {
                    return found.contains(r) || !listed.contains(r);
                  }) > 0;
    }
  }

  // Records the mount points that appeared or went under a root.
  void CheckMounts() {
    std::set<std::string> now = MountPoints();
    for (const auto* set : {&now, &mounts_}) {
      const auto* other = set == &now ? &mounts_ : &now;
      const std::uint32_t flag =
          set == &now ? bridge::kEventMount : bridge::kEventUnmount;
      for (const std::string& m : *set) {
        if (other->contains(m)) continue;
        for (const auto& [dev, d] : watched_) {
          for (const std::string& r : d.roots) {
            if (AtOrUnder(r, m)) {
              batch_.Add(dev, m, m == r ? bridge::kEventRootChanged : flag);
            } else if (AtOrUnder(m, r)) {
              batch_.Add(dev, r, bridge::kEventRootChanged);
            }
          }
        }
      }
    }
    mounts_ = std::move(now);
  }

  // Appends what was seen, one batch per device, and publishes the
  // unwatched folders.
  void Flush() {
    w_->Resolve(batch_);
    for (auto& [dev, entries] : batch_.Take()) {
      auto d = watched_.find(dev);
      if (d == watched_.end() || !d->second.started || entries.empty()) {
        continue;
      }
      if (entries.front().Flags & bridge::kEventKernelDropped) {
        opt_.Log("events were lost on device " + std::to_string(dev) +
                 ": the next rescans of its roots run in full");
      }
      if (auto id = bridge::AppendEvents(dev, entries); !id) {
        // Changes went unrecorded: no base may trust this history.
        opt_.Log("can't append to the journal: " + id.error().message());
        if (!bridge::StartJournal(dev)) (void)bridge::DropJournal(dev);
      }
    }
    publish_ = false;
    for (auto& [dev, d] : watched_) {
      if (!d.started) continue;
      std::vector<std::string> unc = w_->Uncovered(dev);
      if (auto lost = lost_.find(dev); lost != lost_.end()) {
        unc.insert(unc.end(), lost->second.begin(), lost->second.end());
      }
      std::sort(unc.begin(), unc.end());
      unc.erase(std::unique(unc.begin(), unc.end()), unc.end());
      if (unc == uncovered_[dev]) continue;
      if (auto s = bridge::SetUncovered(dev, unc); !s) {
        opt_.Log("can't list the unwatched folders: " + s.error().message());
        (void)bridge::DropJournal(dev);
        d.started = false;
        d.complete = false;
        continue;
      }
      if (unc.size() > uncovered_[dev].size()) {
        opt_.Log(std::to_string(unc.size()) + " folders can't be watched on " +
                 "device " + std::to_string(dev) +
                 "; their subtrees are rescanned every time");
      }
      uncovered_[dev] = std::move(unc);
    }
  }

  void Trim() {
    for (const auto& [dev, d] : watched_) {
      if (auto cut = bridge::TrimJournal(dev, opt_.MaxJournalBytes); !cut) {
        opt_.Log("can't trim a journal: " + cut.error().message());
      }
    }
  }

  Status Run(int stop_fd) {
    mounts_ = MountPoints();
    SyncRoots();
    Flush();
    const int mfd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    auto last_flush = Clock::now();
    auto last_roots = last_flush;
    auto last_trim = last_flush;
    auto read_after = last_flush;
    for (;;) {
      const auto now = Clock::now();
      auto due = last_roots + opt_.RootsEvery;
      if (!batch_.empty() || pendingRead_ || publish_) {
        due = std::min(due, last_flush + opt_.FlushEvery);
      }
      // After a read the queue is left to fill for a moment: waking for
      // every event would cost far more than the events themselves.
      const bool resting = now < read_after;
      if (resting) due = std::min(due, read_after);
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::max(due - now, Clock::duration::zero()));
      pollfd fds[3] = {{resting ? -1 : w_->fd(), POLLIN, 0},
                       {stop_fd, POLLIN, 0},
                       {mfd, POLLPRI, 0}};
      const int n =
          ::poll(fds, mfd >= 0 ? 3 : 2, static_cast<int>(wait.count()) + 1);
      if (n < 0 && errno != EINTR) return FailErrno(errno, "poll");
      if (n > 0 && (fds[1].revents & POLLIN)) break;
      if (n > 0 && (fds[0].revents & POLLIN)) {
        if (auto s = w_->Read(batch_); !s) return s;
        pendingRead_ = true;
        read_after = Clock::now() + kReadRest;
      }
      if (mfd >= 0 && n > 0 && (fds[2].revents & (POLLPRI | POLLERR))) {
        CheckMounts();
      }
      const auto after = Clock::now();
      if (after - last_roots >= opt_.RootsEvery) {
        SyncRoots();
        w_->Retry(batch_);
        last_roots = after;
      }
      if ((!batch_.empty() || pendingRead_ || publish_) &&
          after - last_flush >= opt_.FlushEvery) {
        Flush();
        pendingRead_ = false;
        last_flush = after;
        if (after - last_trim >= std::chrono::minutes(1)) {
          Trim();
          last_trim = after;
        }
      }
    }
    if (mfd >= 0) ::close(mfd);
    (void)w_->Read(batch_);
    Flush();
    return {};
  }

 private:
  struct Device {
    std::vector<std::string> roots;
    bool started = false;   // its history began with the current watches
    bool complete = false;  // watching the current roots
  };

  const Options& opt_;
  std::unique_ptr<Watcher> w_;
  Batch batch_;
  bool pendingRead_ = false;  // handles read but not yet resolved
  std::map<std::uint64_t, Device> watched_;
  std::map<std::uint64_t, std::vector<std::string>> uncovered_;
  std::map<std::uint64_t, std::set<std::string>> lost_;  // see NoteLost
  bool publish_ = false;  // lost_ changed since the last Flush
  std::set<std::string> mounts_;
};

}  // namespace

Result<std::vector<std::string>> StoreRoots() {
  auto st = store::Store::Default();
  if (!st) return std::unexpected(st.error());
  auto entries = st->List();
  if (!entries) return std::unexpected(entries.error());
  std::set<std::string> roots;
  for (const store::Entry& e : *entries) roots.insert(e.Root);
  return std::vector<std::string>(roots.begin(), roots.end());
}

namespace {

// The store the recorder serves, made when missing but only inside a
// folder that exists, as the agent makes it: a mistyped BREVANE_HOME is
// refused rather than created whole.
Status StoreReady() {
  auto dir = agent::Dir();
  if (!dir) return std::unexpected(dir.error());
  if (::mkdir(dir->c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + *dir);
  }
  return {};
}

}  // namespace

Status Run(const Options& opt, int stop_fd) {
  if (Status s = StoreReady(); !s) return s;
  auto claim = bridge::ClaimRecording();
  if (!claim) return std::unexpected(claim.error());
  // Journals of an earlier run: nobody recorded since it ended.
  for (std::uint64_t dev : bridge::JournalDevices()) {
    if (auto s = bridge::DropJournal(dev); !s) return s;
  }
  auto dir = bridge::EventJournalDir();
  if (!dir) return std::unexpected(dir.error());
  auto w = Choose(opt, *dir);
  if (!w) return std::unexpected(w.error());
  opt.Log(std::string("watching with ") + (*w)->Name());
  Loop loop(opt, std::move(*w));
  Status s = loop.Run(stop_fd);
  ::close(*claim);
  return s;
}

}  // namespace brevane::recorder
