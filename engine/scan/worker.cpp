#include "scan/worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/batch.h"
#include "bridge/policy.h"
#include "bridge/stat_pool.h"
#include "threads/start.h"

namespace brevane::scan {

namespace {

std::atomic<int> live{0};

using Clock = std::chrono::steady_clock;

}  // namespace

// The hand-over between a worker and its lister. `mu` makes delivering a
// result and giving the lister up mutually exclusive: a result is either
// received by the worker or discarded by the lister, never both, never
// neither.
//
// Each side sleeps on a condition variable of its own, so a wake-up goes
// to the one thread that waits for it (notify_one) instead of waking both;
// and every notify comes after the lock is released, so the woken thread
// does not block again on a mutex its waker still holds. Both are safe
// because each side holds the state through a shared_ptr while it
// notifies. A job costs two wake-ups: the job to the lister, the result
// to the worker.
struct lister::state {
  std::mutex mu;
  std::condition_variable toLister;  // a job or the end
  std::condition_variable toWorker;  // a result, or the end of the scan
  std::optional<sched::Job> job;     // handed over, not yet taken
  std::optional<listingResult> res;  // one slot
  bool closed = false;               // no more jobs: the thread ends
  bool left = false;                 // the worker gave the lister up
  bool stopped = false;
  std::shared_ptr<Context> ctx = std::make_shared<Context>();
  std::atomic<std::int64_t> beat{0};

  // Under mu: gives the lister up, ending its thread when idle and its
  // listing at the next check when busy. Notifies under the lock: the
  // caller may be the worker dropping its last reference right after.
  void giveUp() {
    left = true;
    closed = true;
    job.reset();
    ctx->Cancel();
    toLister.notify_one();
  }
};

std::int64_t lister::beat() const {
  return s_ ? s_->beat.load(std::memory_order_acquire) : 0;
}

std::optional<listingResult> lister::leave() {
  std::lock_guard lock(s_->mu);
  if (s_->res) {
    std::optional<listingResult> r = std::move(s_->res);
    s_->res.reset();
    return r;
  }
  s_->giveUp();
  return std::nullopt;
}

void lister::stop() {
  if (!s_) return;
  std::lock_guard lock(s_->mu);
  if (s_->stopped) return;
  s_->stopped = true;
  s_->giveUp();
}

std::pair<listingResult, bool> lister::list(
    const std::shared_ptr<Context>& scanCtx, const sched::Job& job,
    Duration dirTimeout) {
  state& s = *s_;
  auto failed = [&](Error err) {
    listingResult r;
    r.job = job;
    r.err = std::move(err);
    return std::pair{std::move(r), true};
  };
  s.beat.store(mono(), std::memory_order_release);
  Clock::time_point deadline = Clock::now() + dirTimeout;
  // Wakes this wait when the scan ends. Declared before the lock so that
  // it is removed after the lock is released: the callback takes the lock.
  std::shared_ptr<state> shared = s_;
  CancelHook wake(scanCtx, [shared] {
    std::lock_guard lock(shared->mu);
    shared->toWorker.notify_one();
  });
  {
    std::lock_guard lock(s.mu);
    if (s.closed) return failed(TimedOut(dirTimeout));  // never started
    s.job = job;
  }
  s.toLister.notify_one();

  // Until the result, a silence of dirTimeout, or the end of the scan. A
  // job the lister has not taken yet counts as silence from the hand-over
  // on (the beat stored above), so one wait covers both stages and the
  // lister need not report taking the job.
  std::unique_lock lock(s.mu);
  for (;;) {
    if (s.res) {
      listingResult r = std::move(*s.res);
      s.res.reset();
      return {std::move(r), false};
    }
    bool ended = scanCtx && scanCtx->Done();
    if (!ended && Clock::now() >= deadline) {
      std::int64_t silent = mono() - s.beat.load(std::memory_order_acquire);
      if (silent < dirTimeout.count()) {
        deadline = Clock::now() + (dirTimeout - Duration(silent));
        continue;
      }
    }
    if (ended || Clock::now() >= deadline) {
      // res is empty here (checked above under the same lock).
      s.giveUp();
      return failed(ended ? Canceled() : TimedOut(dirTimeout));
    }
    s.toWorker.wait_until(lock, deadline);
  }
}

namespace {

void runLister(std::shared_ptr<lister::state> s, int worker, bool nonAPFS,
               Options opt) {
  if (opt.listerStart) opt.listerStart();
  bridge::SetThreadQoS(opt.QoS);
  (void)bridge::SetThreadIOPolicy(opt.ioPolicy);
  bridge::Batch batch = bridge::NewBatch(
      static_cast<std::size_t>(std::max(opt.BufSize, kMinListerBuffer)));
  for (;;) {
    std::unique_lock lock(s->mu);
    s->toLister.wait(lock, [&] { return s->closed || s->job.has_value(); });
    if (s->closed) break;
    sched::Job job = std::move(*s->job);
    s->job.reset();
    lock.unlock();
    listingResult r = listOne(*s->ctx, batch, worker, job, nonAPFS, opt);
    lock.lock();
    if (s->left) {
      lock.unlock();
      r.staged.reset();  // nobody will read it
      break;
    }
    s->res = std::move(r);
    lock.unlock();
    s->toWorker.notify_one();
  }
}

}  // namespace

lister startLister(int worker, bool nonAPFS,
                   const std::shared_ptr<supervision>& sup,
                   const Options& opt) {
  auto s = std::make_shared<lister::state>();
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
  std::weak_ptr<lister::state> weak = s;
  own.onProgress = [weak, sup] {
    std::int64_t t = mono();
    if (auto st = weak.lock()) st->beat.store(t, std::memory_order_release);
    if (sup) sup->progressAt(t);
  };
  live.fetch_add(1);
  Status started = threads::Detach(
      "lister", [s, worker, nonAPFS, own = std::move(own)]() mutable {
        runLister(s, worker, nonAPFS, std::move(own));
        live.fetch_sub(1);
      });
  if (!started) {
    // Without its lister the worker's folders would all time out and the
    // walk would look complete with nothing in it: stop the walk instead.
    live.fetch_sub(1);
    if (sup) sup->fail(started.error().Wrap("scan"), opt);
  }
  return lister(std::move(s));
}

void supervise(int worker, const std::shared_ptr<Context>& ctx,
               sched::Scheduler& scheduler, resultsQueue& results, bool nonAPFS,
               const std::shared_ptr<supervision>& sup, const Options& opt) {
  Duration timeout =
      opt.DirTimeout.count() > 0 ? opt.DirTimeout : kDefaultDirTimeout;
  lister current = startLister(worker, nonAPFS, sup, opt);
  for (;;) {
    std::optional<sched::Job> job = scheduler.Pop(worker);
    if (!job) break;
    sup->begin(worker, job->Path);
    auto [r, givenUp] = current.list(ctx, *job, timeout);
    r.worker = worker;
    sup->end(worker);
    if (givenUp) {
      current = startLister(worker, nonAPFS, sup, opt);
      if (r.err && r.err->Is(ErrTimedOut())) sup->abandoned(job->Path, opt);
    }
    results.Push(std::move(r));
  }
  current.stop();
}

void runWorkers(const std::shared_ptr<Context>& ctx,
                sched::Scheduler& scheduler, resultsQueue& results,
                bool nonAPFS, const std::shared_ptr<supervision>& sup,
                const Options& options) {
  int n = std::max(options.Workers, 1);
  Options opt = options;
  if (n > 1 && !opt.statPool) {
    // One stat pool for the whole walk, as many threads as workers: a wide
    // folder then uses the cores that the other workers leave idle while
    // they wait for jobs. Its helpers sleep unless a batch is wide enough
    // to split, and run at the listers' QoS and disk I/O policy.
    try {
      opt.statPool = std::make_shared<bridge::StatPool>(
          n, [qos = opt.QoS, io = opt.ioPolicy] {
            bridge::SetThreadQoS(qos);
            (void)bridge::SetThreadIOPolicy(io);
          });
    } catch (const std::system_error&) {
      // No threads to spare: every lister stats alone.
    }
  }
  std::vector<std::thread> running;
  running.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    auto t = threads::Start("worker", [&, i] {
      supervise(i, ctx, scheduler, results, nonAPFS, sup, opt);
    });
    if (!t) break;  // run with the workers that started
    running.push_back(std::move(*t));
  }
  if (running.empty()) {
    supervise(0, ctx, scheduler, results, nonAPFS, sup, opt);
  }
  for (std::thread& t : running) t.join();
}

int liveListers() { return live.load(); }

}  // namespace brevane::scan
