#include "scan/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "bridge/batch.h"
#include "bridge/policy.h"
#include "bridge/stat_pool.h"
#include "threads/start.h"

namespace brevane::scan {

namespace {

std::atomic<int> live{0};

// What one lister shares with the keeper. `mu` makes finishing a listing
// and giving the lister up mutually exclusive: a result is either
// delivered by the lister or replaced by the keeper's, never both, never
// neither.
struct listerState {
  std::mutex mu;
  bool started = false;           // past its start hook and its settings
  std::optional<sched::Job> job;  // being listed
  bool left = false;              // the keeper gave the lister up
  std::shared_ptr<Context> ctx = std::make_shared<Context>();
  std::atomic<std::int64_t> beat{0};
};

// What the keeper waits on: listers ending, the walk being cancelled.
// Shared with every lister, since a given-up one outlives runWorkers.
struct crew {
  std::mutex mu;
  std::condition_variable cv;
  int running = 0;  // listers neither ended nor given up
  bool poked = false;
};

// The walk's state a lister uses while it has not been given up: it lives
// in runWorkers' frame, which waits for every such lister to end.
struct walk {
  sched::Scheduler* scheduler;
  resultSink* sink;
  bool checkDuplicates;
  std::atomic<int>* idle;  // listers waiting for a folder (may be null)
};

void runLister(const std::shared_ptr<listerState>& s,
               const std::shared_ptr<crew>& c,
               const std::shared_ptr<supervision>& sup, walk w, int worker,
               const Options& opt) {
  if (opt.listerStart) opt.listerStart();
  bridge::SetThreadQoS(opt.QoS);
  (void)bridge::SetThreadIOPolicy(opt.ioPolicy);
  bridge::Batch batch = bridge::NewBatch(
      static_cast<std::size_t>(std::max(opt.BufSize, kMinListerBuffer)));
  {
    std::lock_guard lock(s->mu);
    if (s->left) return;  // given up before it started
    s->started = true;
  }
  for (;;) {
    std::optional<sched::Job> job = w.scheduler->Pop(worker, w.idle);
    if (!job) break;
    // The keeper sees the job from here on, so the folder in flight is
    // known to the supervision first and its silence counts from now.
    sup->begin(worker, job->Path);
    s->beat.store(mono(), std::memory_order_release);
    {
      std::lock_guard lock(s->mu);
      s->job = *job;
    }
    listingResult r =
        listOne(*s->ctx, batch, worker, *job, w.checkDuplicates, opt);
    r.worker = worker;
    {
      std::lock_guard lock(s->mu);
      if (s->left) {
        r.staged.reset();  // nobody will read it
        return;
      }
      s->job.reset();
    }
    sup->end(worker);
    w.sink->deliver(std::move(r), worker);
  }
  std::lock_guard lock(c->mu);
  --c->running;
  c->cv.notify_all();
}

// Starts a lister thread for worker `worker`; null when the thread could
// not start. Its beat (opt.onProgress of its copy of the options) stamps
// the lister and sup->last.
std::shared_ptr<listerState> startLister(
    int worker, const std::shared_ptr<crew>& c,
    const std::shared_ptr<supervision>& sup, walk w, const Options& opt,
    Error* failure) {
  auto s = std::make_shared<listerState>();
  s->beat.store(mono(), std::memory_order_release);
  // The lister's own copy holds only what a lister uses: a lister that is
  // given up may run long after the walk, and must not keep the previous
  // index or the caller's callbacks alive meanwhile.
  Options own = opt;
  own.Base.reset();
  own.Exclude.clear();
  own.Logf = nullptr;
  own.OnWedged = nullptr;
  own.Alive = nullptr;
  own.Progress = nullptr;
  own.paceUsage = nullptr;
  own.beforeRoot = nullptr;
  std::weak_ptr<listerState> weak = s;
  own.onProgress = [weak, sup] {
    std::int64_t t = mono();
    if (auto st = weak.lock()) st->beat.store(t, std::memory_order_release);
    if (sup) sup->progressAt(t);
  };
  live.fetch_add(1);
  {
    std::lock_guard lock(c->mu);
    ++c->running;
  }
  Status started =
      threads::Detach("lister", [s, c, sup, w, worker, own = std::move(own)] {
        runLister(s, c, sup, w, worker, own);
        live.fetch_sub(1);
      });
  if (!started) {
    live.fetch_sub(1);
    std::lock_guard lock(c->mu);
    --c->running;
    *failure = started.error();
    return nullptr;
  }
  return s;
}

// A folder the keeper took from a lister it gave up.
struct takenJob {
  int worker;
  sched::Job job;
  bool canceled;
};

// Under c->mu: gives up every lister that is silent for dirTimeout in a
// start or a listing (every busy one once the walk has ended), and returns
// the next instant at which one may be.
std::int64_t giveUpSilent(std::vector<std::shared_ptr<listerState>>& cur,
                          crew& c, bool ended, Duration dirTimeout,
                          std::vector<takenJob>& taken,
                          std::vector<int>& replace) {
  const std::int64_t now = mono();
  std::int64_t next = now + dirTimeout.count();
  for (std::size_t i = 0; i < cur.size(); ++i) {
    listerState* s = cur[i].get();
    if (s == nullptr) continue;
    std::lock_guard lock(s->mu);
    if (s->started && !s->job) continue;  // idle: waits for jobs
    const std::int64_t due =
        s->beat.load(std::memory_order_acquire) + dirTimeout.count();
    if (!ended && due > now) {
      next = std::min(next, due);
      continue;
    }
    s->left = true;
    s->ctx->Cancel();
    if (s->job) {
      taken.push_back({static_cast<int>(i), std::move(*s->job), ended});
      s->job.reset();
    }
    --c.running;
    cur[i].reset();
    if (!ended) replace.push_back(static_cast<int>(i));
  }
  return next;
}

}  // namespace

void runWorkers(const std::shared_ptr<Context>& ctx,
                sched::Scheduler& scheduler, resultSink& sink,
                bool checkDuplicates, const std::shared_ptr<supervision>& sup,
                const Options& options) {
  const int n = std::max(options.Workers, 1);
  const Duration timeout =
      options.DirTimeout.count() > 0 ? options.DirTimeout : kDefaultDirTimeout;
  Options opt = options;
  // Shared with the pool, which a given-up lister may still use.
  auto idle = std::make_shared<std::atomic<int>>(0);
  if (n > 1 && !opt.statPool) {
    // One stat pool for the whole walk, as many threads as workers: a wide
    // folder then uses the cores that the other workers leave idle while
    // they wait for jobs. Its helpers sleep unless a batch is wide enough
    // to split and some lister waits, and run at the listers' QoS and disk
    // I/O policy.
    try {
      opt.statPool = std::make_shared<bridge::StatPool>(
          n,
          [qos = opt.QoS, io = opt.ioPolicy] {
            bridge::SetThreadQoS(qos);
            (void)bridge::SetThreadIOPolicy(io);
          },
          idle);
    } catch (const std::system_error&) {
      // No threads to spare: every lister stats alone.
    }
  }
  const walk w{&scheduler, &sink, checkDuplicates, idle.get()};
  auto c = std::make_shared<crew>();
  std::vector<std::shared_ptr<listerState>> cur(static_cast<std::size_t>(n));
  Error failure = Error::Sentinel("");
  for (int i = 0; i < n; ++i) {
    cur[i] = startLister(i, c, sup, w, opt, &failure);
    if (cur[i]) continue;
    // Without a lister the walk would look complete with nothing in it:
    // stop it instead. Later workers that do not start only leave fewer.
    if (i == 0) sup->fail(failure.Wrap("scan"), opt);
    break;
  }
  // Wakes the keeper when the walk ends, so that a lister stuck in the
  // system does not hold the end of the walk up.
  CancelHook wake(ctx, [c] {
    std::lock_guard lock(c->mu);
    c->poked = true;
    c->cv.notify_all();
  });

  std::unique_lock lock(c->mu);
  for (;;) {
    if (c->running == 0) break;
    c->poked = false;
    const bool ended = ctx && ctx->Done();
    std::vector<takenJob> taken;
    std::vector<int> replace;
    const std::int64_t next =
        giveUpSilent(cur, *c, ended, timeout, taken, replace);
    if (taken.empty() && replace.empty()) {
      c->cv.wait_for(lock, std::chrono::nanoseconds(next - mono()),
                     [&] { return c->running == 0 || c->poked; });
      continue;
    }
    lock.unlock();
    for (int i : replace) {
      cur[i] = startLister(i, c, sup, w, opt, &failure);
      // Without its lister the worker's folders would wait for good, or
      // be taken by the others only: stop the walk instead.
      if (!cur[i]) sup->fail(failure.Wrap("scan"), opt);
    }
    for (takenJob& t : taken) {
      sup->end(t.worker);
      if (!t.canceled) sup->abandoned(t.job.Path, opt);
      listingResult r;
      r.worker = t.worker;
      r.err = t.canceled ? Canceled() : TimedOut(timeout);
      r.job = std::move(t.job);
      sink.deliver(std::move(r), -1);
    }
    lock.lock();
  }
}

int liveListers() { return live.load(); }

}  // namespace brevane::scan
