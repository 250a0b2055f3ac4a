#include "scan/list.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "bridge/open_dir.h"
#include "bridge/stat_pool.h"
#include "bridge/temp_tree_for_test.h"

namespace brevane::scan {
namespace {

using bridge::testing::TempTree;

void makeFiles(const std::string& dir, int n) {
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  for (int i = 0; i < n; ++i) {
    std::string p = dir + "/file-" + std::to_string(i);
    int fd = open(p.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    close(fd);
  }
}

// The folder's names in the order readdir gives them.
std::vector<std::string> readdirOrder(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(dir.c_str());
  while (dirent* e = d ? readdir(d) : nullptr) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  if (d) closedir(d);
  return names;
}

sched::Job jobFor(const std::string& path, bool withIdentity = true) {
  sched::Job job;
  job.Node = 3;
  job.Path = path;
  struct stat st;
  if (withIdentity && lstat(path.c_str(), &st) == 0) {
    job.Dev = static_cast<std::uint64_t>(st.st_dev);
    job.Ino = st.st_ino;
  }
  return job;
}

std::vector<std::string> namesOf(const stagedListing& s) {
  std::vector<std::string> names;
  EXPECT_TRUE(s.each([&](const bridge::Record& r) -> Status {
    names.emplace_back(r.NameText());
    return {};
  }));
  return names;
}

Options listOptions(const TempTree& tmp) {
  Options opt;
  opt.SpillDir = tmp.path();
  return opt;
}

// A listing above its allowance and the budget's loans goes to disk and
// still hands the entries on in the order the folder listed them; both
// readers give the same entries, and the beat fires.
TEST(ListOne, ListsInOrderThroughDiskWithBothReaders) {
  TempTree tmp;
  makeFiles(tmp / "wide", 3000);
  std::vector<std::string> order = readdirOrder(tmp / "wide");
  for (bool readdir : {false, true}) {
    SCOPED_TRACE(readdir ? "readdir" : "bulk");
    Options opt = listOptions(tmp);
    opt.ForceReaddir = readdir;
    opt.stagingBytes = 4096;
    opt.staging = std::make_shared<stagingBudget>(128 << 10);
    int beats = 0;
    opt.onProgress = [&] { ++beats; };
    Context ctx;
    bridge::Batch batch(kMinListerBuffer);
    listingResult r = listOne(ctx, batch, 2, jobFor(tmp / "wide"), true, opt);
    ASSERT_FALSE(r.err) << r.err->message();
    ASSERT_TRUE(r.staged);
    EXPECT_EQ(r.worker, 2);
    EXPECT_EQ(r.job.Node, 3u);
    EXPECT_EQ(r.retries, 0);
    EXPECT_FALSE(r.fallback);
    EXPECT_TRUE(r.staged->onDisk());
    EXPECT_EQ(opt.staging->left(), 128 << 10);  // given back at the spill
    EXPECT_EQ(r.staged->n(), 3000);
    EXPECT_EQ(namesOf(*r.staged), order);
    EXPECT_GT(beats, 3);  // the open, every batch
    r.staged->close();
    EXPECT_EQ(opt.staging->left(), 128 << 10);
  }
}

// A wide folder with a stat pool: the helpers stat one batch while the
// lister reads the next, in memory and through disk alike, and the
// listing is the one a lone lister makes. Cancelled between batches, the
// listing stops and leaves the pool fit for the next folder.
TEST(ListOne, WideFolderReadAheadListsLikeALoneLister) {
  TempTree tmp;
  makeFiles(tmp / "wide", 5000);
  std::vector<std::string> order = readdirOrder(tmp / "wide");
  auto pool = std::make_shared<bridge::StatPool>(4);
  bridge::Batch batch(65536);
  for (bool spill : {false, true}) {
    SCOPED_TRACE(spill ? "disk" : "memory");
    Options opt = listOptions(tmp);
    if (spill) opt.stagingBytes = 4096;
    opt.staging = std::make_shared<stagingBudget>(spill ? 0 : 1 << 20);
    Context ctx;
    listingResult lone =
        listOne(ctx, batch, 0, jobFor(tmp / "wide"), true, opt);
    opt.statPool = pool;
    listingResult split =
        listOne(ctx, batch, 0, jobFor(tmp / "wide"), true, opt);
    ASSERT_FALSE(lone.err);
    ASSERT_FALSE(split.err) << split.err->message();
    EXPECT_EQ(split.staged->onDisk(), spill);
    EXPECT_EQ(namesOf(*split.staged), order);
    std::vector<std::uint64_t> ids[2];
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE((i ? split : lone).staged->each([&](const bridge::Record& e) {
        EXPECT_EQ(e.Valid & bridge::kValidIdentity, bridge::kValidIdentity);
        ids[i].push_back(e.FileID ^ static_cast<std::uint64_t>(e.Mtime));
        return Status{};
      }));
    }
    EXPECT_EQ(ids[0], ids[1]);
  }

  Options opt = listOptions(tmp);
  opt.statPool = pool;
  Context ctx;
  int batches = 0;
  opt.beforeBatch = [&](std::string_view) {
    if (++batches == 3) ctx.Cancel();
  };
  listingResult r = listOne(ctx, batch, 0, jobFor(tmp / "wide"), true, opt);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(IsCancellation(*r.err));
  opt.beforeBatch = nullptr;
  Context fresh;
  r = listOne(fresh, batch, 0, jobFor(tmp / "wide"), true, opt);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(r.staged->n(), 5000);
}

// Folders that cannot be listed yield their error in the result after
// one attempt: gone, replaced by a file, replaced by another folder, a
// symbolic link (never followed).
TEST(ListOne, FinalErrorsEndTheAttemptsAtOnce) {
  TempTree tmp;
  makeFiles(tmp / "a", 1);
  makeFiles(tmp / "b", 1);
  makeFiles(tmp / "gone", 0);
  sched::Job gone = jobFor(tmp / "gone");
  ASSERT_EQ(rmdir((tmp / "gone").c_str()), 0);
  makeFiles(tmp / "file", 0);
  sched::Job nowFile = jobFor(tmp / "file");
  ASSERT_EQ(rmdir((tmp / "file").c_str()), 0);
  ASSERT_EQ(close(open((tmp / "file").c_str(), O_CREAT | O_WRONLY, 0600)), 0);
  sched::Job other = jobFor(tmp / "a");
  other.Path = tmp / "b";
  ASSERT_EQ(symlink((tmp / "a").c_str(), (tmp / "link").c_str()), 0);
  sched::Job link = jobFor(tmp / "link", false);
  ASSERT_EQ(mkdir((tmp / "a/sub").c_str(), 0700), 0);
  sched::Job viaLink = jobFor(tmp / "link/sub", false);

  struct Case {
    const char* name;
    sched::Job job;
    int err;  // errno, or 0 for the identity error
  };
  const Case cases[] = {
      {"vanished", gone, ENOENT},
      {"replaced by a file", nowFile, ENOTDIR},
      {"replaced by a folder", other, 0},
      {"symlink", link, ELOOP},
      {"path through a symlink", viaLink, ELOOP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int opens = 0;
    Options opt = listOptions(tmp);
    opt.beforeOpen = [&](std::string_view) { ++opens; };
    Context ctx;
    bridge::Batch batch(kMinListerBuffer);
    listingResult r = listOne(ctx, batch, 0, c.job, true, opt);
    ASSERT_TRUE(r.err);
    EXPECT_FALSE(r.staged);
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(r.retries, 0);
    EXPECT_TRUE(terminal(*r.err));
    if (c.err != 0) {
      EXPECT_EQ(r.err->sys_errno(), c.err) << r.err->message();
      EXPECT_FALSE(r.mismatch);
    } else {
      EXPECT_TRUE(r.err->Is(bridge::ErrIdentityChanged()));
      EXPECT_TRUE(r.mismatch);
    }
  }
}

// An unreadable folder, listed as an unprivileged user (root reads
// anything): EACCES in the result, one attempt.
TEST(ListOne, UnreadableFolderYieldsItsError) {
  TempTree tmp;
  makeFiles(tmp / "locked", 2);
  ASSERT_EQ(chmod((tmp / "locked").c_str(), 0), 0);
  ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
  sched::Job job = jobFor(tmp / "locked");
  auto check = [&]() -> int {
    Options opt;
    opt.SpillDir = "/tmp";
    Context ctx;
    bridge::Batch batch(kMinListerBuffer);
    listingResult r = listOne(ctx, batch, 0, job, true, opt);
    if (!r.err) return 10;
    if (r.staged) return 11;
    if (r.err->sys_errno() != EACCES) return 12;
    if (r.retries != 0) return 13;
    return 0;
  };
  if (geteuid() != 0) {
    EXPECT_EQ(check(), 0);
  } else {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(20);
      _exit(check());
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  chmod((tmp / "locked").c_str(), 0700);
}

TEST(ListOne, CancelledContextListsNothing) {
  TempTree tmp;
  makeFiles(tmp / "d", 3);
  Context ctx;
  ctx.Cancel();
  Options opt = listOptions(tmp);
  bridge::Batch batch(kMinListerBuffer);
  listingResult r = listOne(ctx, batch, 0, jobFor(tmp / "d"), false, opt);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(IsCancellation(*r.err));
  EXPECT_TRUE(terminal(*r.err));
  EXPECT_EQ(r.retries, 0);
}

TEST(Terminal, TellsFinalErrorsFromPassingOnes) {
  for (int e : {EACCES, EPERM, ENOENT, ENOTDIR, ELOOP, EDEADLK}) {
    EXPECT_TRUE(terminal(Error::FromErrno(e, "open"))) << e;
  }
  for (int e : {EIO, EINTR, ETIMEDOUT, EINVAL}) {
    EXPECT_FALSE(terminal(Error::FromErrno(e, "open"))) << e;
  }
  EXPECT_FALSE(terminal(ErrRepeatedName()));
  EXPECT_TRUE(terminal(bridge::ErrIdentityChanged().Wrap("open")));
  EXPECT_EQ(TimedOut(std::chrono::seconds(60)).message(),
            "timed out (no answer for 1m0s)");
  EXPECT_TRUE(TimedOut(std::chrono::seconds(60)).Is(ErrTimedOut()));
}

// A tree whose node 2 sits under 1 under the root 0.
struct FakeTree {
  std::map<unsigned, std::uint64_t> ids{{0, 100}, {1, 101}, {2, 102}};
  std::map<unsigned, unsigned> parents{{0, 0}, {1, 0}, {2, 1}};
  std::uint64_t FileID(unsigned n) const { return ids.at(n); }
  unsigned Parent(unsigned n) const { return parents.at(n); }
};

TEST(RepeatsAncestor, RefusesAFolderThatIsOnItsOwnPath) {
  FakeTree t;
  EXPECT_TRUE(repeatsAncestor(t, 2u, 102));  // itself
  EXPECT_TRUE(repeatsAncestor(t, 2u, 101));
  EXPECT_TRUE(repeatsAncestor(t, 2u, 100));  // the root
  EXPECT_FALSE(repeatsAncestor(t, 2u, 103));
  EXPECT_FALSE(repeatsAncestor(t, 1u, 102));  // a child is no ancestor
}

}  // namespace
}  // namespace brevane::scan
