#include "scan/list.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bridge/open_dir.h"
#include "bridge/stat_pool.h"
#include "bridge/zeroed_pages.h"
#include "cli/duration.h"
#include "scan/pacer.h"

namespace brevane::scan {

namespace {

// A seeded 64-bit hash of a name: 8 bytes at a time through a
// multiply-xorshift mix, then the splitmix64 finaliser.
std::uint64_t hashName(std::span<const std::uint8_t> name, std::uint64_t seed) {
  std::uint64_t h = seed ^ (name.size() * 0x9E3779B97F4A7C15ull);
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t k;
    std::memcpy(&k, name.data() + i, 8);
    h ^= k * 0xBF58476D1CE4E5B9ull;
    h = (h << 31 | h >> 33) * 0x94D049BB133111EBull;
  }
  std::uint64_t tail = 0;
  for (std::size_t s = 0; i < name.size(); ++i, s += 8) {
    tail |= std::uint64_t{name[i]} << s;
  }
  h ^= tail * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 30;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 27;
  h *= 0x94D049BB133111EBull;
  h ^= h >> 31;
  return h;
}

// The set of name hashes of one listing: open addressing over a flat
// array, 16 bytes or less per name at most, so a folder of a million
// entries costs megabytes, not the tens a node-based set would take.
class hashSet {
 public:
  // False when h was already there.
  bool insert(std::uint64_t h) {
    if (h == 0) h = 1;  // 0 marks an empty slot
    if ((size_ + 1) * 2 > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
      if (slots_[i] == h) return false;
      if (slots_[i] == 0) {
        slots_[i] = h;
        ++size_;
        return true;
      }
    }
  }

 private:
  // A wide folder's table (megabytes, filled at random) is mapped with its
  // pages present: faulting them in one by one cost more than filling it.
  using table =
      std::vector<std::uint64_t, bridge::PrefaultedAllocator<std::uint64_t>>;

  // Most folders hold a few dozen entries: their table is a few hundred
  // bytes, cleared in no time, and grows with the folder.
  void grow() {
    table old = std::exchange(
        slots_, table(std::max<std::size_t>(slots_.size() * 2, 64)));
    size_ = 0;
    for (std::uint64_t h : old) {
      if (h != 0) insert(h);
    }
  }
  table slots_;
  std::size_t size_ = 0;
};

std::uint64_t randomSeed() {
  thread_local std::mt19937_64 gen{std::random_device{}()};
  return gen();
}

// The second set of buffers a lister needs to read a wide folder ahead
// (see readListing), sized like its first; kept for the lister's next
// wide folder.
bridge::Batch& spareLike(const bridge::Batch& batch) {
  thread_local std::unique_ptr<bridge::Batch> spare;
  if (!spare || spare->slots() != batch.slots()) {
    spare = std::make_unique<bridge::Batch>((batch.slots() - 1) * 64);
  }
  return *spare;
}

Status pace(const Context& ctx, const Options& opt,
            const std::function<void()>& beat) {
  if (!opt.pace) return {};
  return opt.pace->wait([&ctx] { return ctx.Err(); }, beat,
                        paceCap(opt.DirTimeout));
}

}  // namespace

const Error& ErrTimedOut() {
  static const Error e = Error::Sentinel("timed out");
  return e;
}

Error TimedOut(Duration dirTimeout) {
  return ErrTimedOut().Retext("timed out (no answer for " +
                              cli::FormatDuration(dirTimeout) + ")");
}

const Error& ErrRepeatedName() {
  static const Error e =
      Error::Sentinel("directory enumeration repeated a name");
  return e;
}

// Push and Pop notify after unlocking, so that the woken thread finds the
// mutex free instead of going back to sleep on it; the queue outlives every
// call, so notifying unlocked is safe.
void resultsQueue::Push(listingResult r) {
  std::unique_lock lock(mu_);
  notFull_.wait(lock, [&] { return q_.size() < cap_ || closed_; });
  q_.push_back(std::move(r));
  lock.unlock();
  notEmpty_.notify_one();
}

std::optional<listingResult> resultsQueue::Pop() {
  std::unique_lock lock(mu_);
  notEmpty_.wait(lock, [&] { return !q_.empty() || closed_; });
  if (q_.empty()) return std::nullopt;
  listingResult r = std::move(q_.front());
  q_.pop_front();
  lock.unlock();
  notFull_.notify_one();
  return r;
}

void resultsQueue::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  notEmpty_.notify_all();
  notFull_.notify_all();
}

bool terminal(const Error& err) {
  if (err.Is(bridge::ErrIdentityChanged()) || IsCancellation(err)) {
    return true;
  }
  switch (err.sys_errno()) {
    case EACCES:
    case EPERM:
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EDEADLK:
      return true;
    default:
      return false;
  }
}

listingResult listOne(const Context& ctx, bridge::Batch& batch, int worker,
                      const sched::Job& job, bool checkDuplicates,
                      const Options& opt) {
  listingResult res;
  res.worker = worker;
  res.job = job;
  bool readdir = opt.ForceReaddir;
  auto beat = [&opt] {
    if (opt.onProgress) opt.onProgress();
  };
  for (int attempt = 1; attempt <= kListAttempts; ++attempt) {
    if (Status s = ctx.Err(); !s) {
      res.err = s.error();
      break;
    }
    if (Status s = pace(ctx, opt, beat); !s) {
      res.err = s.error();
      break;
    }
    if (opt.beforeOpen) opt.beforeOpen(job.Path);
    brevane::Result<bridge::OpenedDir> dir = openJob(job);
    beat();
    if (!dir) {
      res.err = dir.error();
      res.mismatch = dir.error().Is(bridge::ErrIdentityChanged());
      if (terminal(dir.error())) break;
      ++res.retries;
      continue;
    }
    res.mismatch = false;
    brevane::Result<std::unique_ptr<stagedListing>> staged =
        readListing(ctx, batch, dir->fd, dir->id.Dev, job.Path, readdir,
                    checkDuplicates, opt);
    if (staged && (*staged)->dirs() > 0) res.dir = bridge::HoldDir(dir->fd);
    if (!res.dir) ::close(dir->fd);
    if (staged) {
      res.staged = std::move(*staged);
      res.err.reset();
      break;
    }
    res.err = staged.error();
    if (IsCancellation(staged.error())) break;
    ++res.retries;
    if (attempt >= 2 && !readdir) {
      res.fallback = true;
      readdir = true;
    }
  }
  return res;
}

brevane::Result<bridge::OpenedDir> openJob(const sched::Job& job) {
  if (job.Parent) {
    const std::size_t slash = job.Path.rfind('/');
    if (slash != std::string::npos) {
      return bridge::OpenDirAt(*job.Parent,
                               std::string_view(job.Path).substr(slash + 1),
                               job.Dev, job.Ino);
    }
  }
  return bridge::OpenDir(job.Path, job.Dev, job.Ino);
}

brevane::Result<std::unique_ptr<stagedListing>> readListing(
    const Context& ctx, bridge::Batch& batch, int fd, std::uint64_t dev,
    const std::string& path, bool useReaddir, bool checkDuplicates,
    const Options& opt) {
  auto staged = std::make_unique<stagedListing>(opt.staging);
  std::int64_t allowance =
      opt.stagingBytes > 0 ? opt.stagingBytes : kDefaultStagingBytes;
  const std::string spillDir =
      opt.SpillDir.empty() ? DefaultSpillDir() : opt.SpillDir;
  auto beat = [&opt] {
    if (opt.onProgress) opt.onProgress();
  };
  hashSet seen;
  std::uint64_t seed = checkDuplicates ? randomSeed() : 0;

  bridge::DirStream stream;
  if (useReaddir) {
    brevane::Result<bridge::DirStream> s = bridge::OpenDirStream(fd);
    if (!s) return Fail(s.error());
    stream = std::move(*s);
  }
  // The fallback's records, the lister's own from folder to folder: a fresh
  // vector would grow (and fault in new pages) again for every folder.
  thread_local std::vector<bridge::Record> records;
  records.clear();
  std::int64_t n = 0;
  // Before every read of a batch.
  auto before = [&]() -> Status {
    if (Status s = ctx.Err(); !s) return s;
    if (Status s = pace(ctx, opt, beat); !s) return s;
    if (opt.beforeBatch) opt.beforeBatch(path);
    beat();
    return {};
  };
  fileSums* plain = opt.foldFiles ? &staged->plainFiles() : nullptr;
  auto stageRecord = [&](const bridge::Record& e) -> Status {
    if (checkDuplicates && !seen.insert(hashName(e.Name, seed))) {
      return Fail(ErrRepeatedName());
    }
    if (plain == nullptr || !foldPlainFile(e, opt.LargeFileFloor, *plain)) {
      if (Status s = staged->add(allowance, spillDir, e); !s) return s;
    }
    if (++n % kBeatEvery == 0) beat();
    return {};
  };
  auto stageRecords = [&]() -> Status {
    for (const bridge::Record& e : records) {
      if (Status s = stageRecord(e); !s) return s;
    }
    return {};
  };
  // Stages the statted entries of a batch, straight from its slots.
  auto stage = [&](const bridge::Batch& b) -> Status {
    for (std::size_t i = 0; i < b.pending(); ++i) {
      if (Status s = stageRecord(b.RecordAt(i)); !s) return s;
    }
    return {};
  };
  bridge::StatPool* pool = useReaddir ? nullptr : opt.statPool.get();
  for (;;) {
    if (Status s = before(); !s) return Fail(s.error());
    records.clear();
    if (useReaddir) {
      brevane::Result<bool> eof = batch.ReadDir(stream, records);
      if (!eof) return Fail(eof.error());
      if (*eof) break;
      if (Status s = stageRecords(); !s) return Fail(s.error());
      continue;
    }
    brevane::Result<bool> eof = batch.ReadNames(fd, dev);
    if (!eof) return Fail(eof.error());
    if (*eof) break;
    if (pool == nullptr || batch.pending() < kSplitStatsFrom) {
      // Waking the pool costs more than statting a few dozen entries, so
      // the small folders that make up most trees stat on the lister.
      batch.StatEntries(fd, 0, batch.pending());
      if (Status s = stage(batch); !s) return Fail(s.error());
      continue;
    }
    // A wide folder: the pool's helpers stat one batch while the lister
    // reads the names of the next and stages the one before, so that
    // neither waits for the other.
    bridge::Batch* cur = &batch;
    bridge::Batch* ahead = &spareLike(batch);
    bridge::StatPool::Pending job = pool->Start(fd, *cur);
    for (;;) {
      Status ok = before();
      brevane::Result<bool> next = ok ? ahead->ReadNames(fd, dev)
                                      : brevane::Result<bool>(Fail(ok.error()));
      pool->Finish(job);  // the helpers leave *cur alone from here on
      if (!next) return Fail(next.error());
      if (!*next) job = pool->Start(fd, *ahead);
      Status st = stage(*cur);
      if (!*next && !st) pool->Finish(job);
      if (!st) return Fail(st.error());
      if (*next) break;
      std::swap(cur, ahead);
    }
    break;
  }
  if (Status s = staged->flush(); !s) return Fail(s.error());
  return staged;
}

}  // namespace brevane::scan
