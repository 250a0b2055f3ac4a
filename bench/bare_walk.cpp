// The floor for any scanner on Linux: a parallel walk that does nothing but
// getdents64 on every folder and statx on every entry, with threads taking
// folders from one shared stack. No tree is built; only counts are kept.
//
//   bare_walk PATH [THREADS] [REPEATS]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A getdents64 record: u64 inode, i64 offset, u16 record length, u8 type,
// then the NUL-terminated name at byte 19.
constexpr std::size_t kDirentReclen = 16;
constexpr std::size_t kDirentName = 19;

// Folders still to read, and how many are being read: the walk is over
// when both are zero.
class work {
 public:
  void push(std::string path) {
    std::lock_guard lock(mu_);
    stack_.push_back(std::move(path));
    cv_.notify_one();
  }
  bool pop(std::string& out) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return !stack_.empty() || busy_ == 0; });
    if (stack_.empty()) return false;
    out = std::move(stack_.back());
    stack_.pop_back();
    ++busy_;
    return true;
  }
  void done() {
    std::lock_guard lock(mu_);
    if (--busy_ == 0 && stack_.empty()) cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> stack_;
  int busy_ = 0;
};

void walkOne(work& w, const std::string& path, std::vector<char>& buf,
             std::atomic<long>& entries) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  long n = 0;
  for (;;) {
    long got = syscall(SYS_getdents64, fd, buf.data(), buf.size());
    if (got <= 0) break;
    for (long off = 0; off < got;) {
      const char* rec = buf.data() + off;
      unsigned short reclen;
      std::memcpy(&reclen, rec + kDirentReclen, sizeof reclen);
      off += reclen;
      const char* name = rec + kDirentName;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      struct statx sx;
      if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
        continue;
      ++n;
      if (S_ISDIR(sx.stx_mode) && !(sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        w.push(path + "/" + name);
    }
  }
  close(fd);
  entries.fetch_add(n, std::memory_order_relaxed);
}

// CPU seconds used by the whole process so far (user + system). On a busy
// machine wall time depends on the neighbours; CPU per entry much less.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bare_walk PATH [THREADS] [REPEATS]\n");
    return 2;
  }
  std::string root = argv[1];
  int threads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 8;
  int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  double best = 0;
  long entries = 0;
  for (int r = 0; r < repeats; ++r) {
    work w;
    std::atomic<long> count{0};
    auto start = std::chrono::steady_clock::now();
    double cpu0 = cpuSeconds();
    w.push(root);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        std::vector<char> buf(64 << 10);
        for (std::string p; w.pop(p);) {
          walkOne(w, p, buf, count);
          w.done();
        }
      });
    }
    for (std::thread& t : pool) t.join();
    double secs =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count();
    entries = count.load();
    double cpu = cpuSeconds() - cpu0;
    std::printf(
        "entries %ld threads %d seconds %.4f rate %.0f cpu_ns_per_entry %.0f\n",
        entries, threads, secs, static_cast<double>(entries) / secs,
        cpu * 1e9 / static_cast<double>(std::max(entries, 1L)));
    if (best == 0 || secs < best) best = secs;
  }
  std::printf("best entries %ld seconds %.4f rate %.0f\n", entries, best,
              static_cast<double>(entries) / best);
  return 0;
}
