/*
 * Checks the process, usage, priority, mount, volume and link-count calls against the running
 * system, and their text parsers against fixed input. The live tests compare a result with a
 * second source, such as getcwd, a child started by SleepIn or a direct system call in
 * ThreadIoprio. Tests that need files build them in a TempTree of their own, so they share no
 * state. Priority changes are made on a short-lived thread or in a forked child, since they would
 * otherwise slow the tests that follow.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bridge/ioprio.h"
#include "bridge/link_count.h"
#include "bridge/policy.h"
#include "bridge/processes.h"
#include "bridge/temp_tree_for_test.h"
#include "bridge/usage.h"
#include "bridge/volume.h"
#include "gtest/gtest.h"

extern char** environ;

namespace brevane::bridge {
namespace {

using testing::TempTree;

std::string Cwd() {
  char buf[4096];
  return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

TEST(WorksUnder, Prefixes) {
  // A match has to end at a path separator: "/Users/ab" starts with the text "/Users/a" but is a
  // sibling, not a folder below it. An empty prefix holds every path.
  struct Case {
    const char* cwd;
    const char* prefix;
    bool under;
  } cases[] = {
      {"/Users/a", "/Users/a", true},   {"/Users/a/b", "/Users/a", true},
      {"/Users/ab", "/Users/a", false}, {"/Users", "/Users/a", false},
      {"/anything", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorksUnder(c.cwd, c.prefix), c.under) << c.cwd << " " << c.prefix;
  }
}

TEST(Processes, IncludeThisOne) {
  auto all = Processes();
  ASSERT_TRUE(all) << all.error().message();
  bool seen = false;
  for (const Process& p : *all) {
    if (p.PID != getpid()) continue;
    seen = true;
    EXPECT_EQ(p.Cwd, Cwd());
    // The name is that of the test binary, so renaming the build target breaks this check.
    EXPECT_EQ(p.Name, "bridge_test");
  }
  EXPECT_TRUE(seen);
  auto under_root = ProcessesUnder("/");
  ASSERT_TRUE(under_root);
  // "/" strips to "" and matches every process (the count moves with
  // whatever else runs on the machine).
  EXPECT_TRUE(std::ranges::any_of(
      *under_root, [](const Process& p) { return p.PID == getpid(); }));
  // Needs at least one other visible process; alone in a PID namespace the test would count 1 and
  // fail.
  EXPECT_GT(under_root->size(), 1u);
}

// Runs `sleep` with its working directory in `dir`.
pid_t SleepIn(const std::string& dir) {
  // `args` owns the text that `argv` points into, so it has to live until the spawn returns. The
  // caller kills and reaps the child; if a test stops early, the sleep ends by itself after 30
  // seconds.
  std::vector<std::string> args = {"sleep", "30"};
  std::vector<char*> argv = {args[0].data(), args[1].data(), nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only the child changes directory. A chdir here would move the whole test process and upset the
  // tests that read Cwd().
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  // Starts as -1 so that a test's ASSERT_GT(pid, 0) notices when there is no child.
  pid_t pid = -1;
  posix_spawnp(&pid, "sleep", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

TEST(Processes, ParentOfAStatLine) {
  struct Case {
    const char* stat;
    int parent;
  } cases[] = {
      {"42 (bash) S 7 42 42 0", 7},
      // The command name may hold spaces and parentheses.
      {"42 (a) b (c) R 9 1 1", 9},
      {"42 (x)", -1},
      {"42 (x) S", -1},
      {"42 (x) S abc 1", -1},
      {"no name", -1},
  };
  // In "42 (a) b (c) R 9 1 1" the fields start after the last ")": state R, then parent 9.
  // Stopping at the first ")" would read "b" as the state. A line without a numeric parent gives
  // -1.
  for (const Case& c : cases) EXPECT_EQ(ParentPID(c.stat), c.parent) << c.stat;
}

TEST(Processes, OwnAreThisOneAndItsDescendants) {
  pid_t child = SleepIn("/");
  ASSERT_GT(child, 0);
  EXPECT_TRUE(OwnProcess(getpid()));
  EXPECT_TRUE(OwnProcess(child));
  EXPECT_FALSE(OwnProcess(1));
  // Ownership runs downwards only: the parent of this process is not its own, though the child is.
  EXPECT_FALSE(OwnProcess(getppid()));
  kill(child, SIGKILL);
  // Reaping has to come before the last check, because a killed child keeps its PID as a zombie
  // until it is waited for.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(OwnProcess(child));  // gone
}

TEST(Processes, UnderAFolderWithTrailingSlash) {
  TempTree tree;
  // "ab" is the decoy: it shares the first letter with "a" but lies beside it, so its process must
  // not be found.
  for (const char* d : {"a", "a/b", "ab"}) {
    ASSERT_EQ(mkdir((tree / d).c_str(), 0700), 0);
  }
  pid_t in_a = SleepIn(tree / "a");
  pid_t in_b = SleepIn(tree / "a/b");
  pid_t in_ab = SleepIn(tree / "ab");
  ASSERT_GT(in_a, 0);
  ASSERT_GT(in_ab, 0);
  std::vector<int> found;
  // Polls for up to 200 rounds of 10 ms, about 2 seconds, until both expected processes show up.
  // `found` is refilled each round, so it holds one listing and no duplicates from earlier ones.
  for (int i = 0; i < 200; ++i) {
    auto under = ProcessesUnder(tree / "a/");
    ASSERT_TRUE(under);
    found.clear();
    for (const Process& p : *under) found.push_back(p.PID);
    if (found.size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The children are ended before the comparison, so a mismatch leaves no sleepers behind.
  for (pid_t pid : {in_a, in_b, in_ab}) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  // The listing promises no order, so both sides are sorted. Comparing whole vectors also fails if
  // in_ab slipped in.
  std::ranges::sort(found);
  std::vector<int> want = {in_a, in_b};
  std::ranges::sort(want);
  EXPECT_EQ(found, want);
}

TEST(SelfUsage, CountsCpuAndWrites) {
  Usage before = SelfUsage();
  ASSERT_TRUE(before.DiskOK);
  TempTree tree;
  int fd = open((tree / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  std::string block(1 << 20, 'x');
  ASSERT_EQ(write(fd, block.data(), block.size()),
            static_cast<ssize_t>(block.size()));
  close(fd);
  // volatile keeps the compiler from dropping the loop, which has to burn 30 ms of CPU for the CPU
  // comparison below.
  volatile std::uint64_t spin = 0;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
  while (std::chrono::steady_clock::now() < until) spin = spin + 1;
  Usage after = SelfUsage();
  // At least the 1 MiB block, not exactly, because other writes of the process count too. Logical
  // bytes are counted at the write call, while bytes to disk may come later from the page cache.
  EXPECT_GE(after.LogicalWritten - before.LogicalWritten, block.size());
  EXPECT_GT(after.CPU, before.CPU);
  // Linux reports ru_maxrss in KiB: a 20 MiB process would read 20480 if left unconverted, far
  // below the 1048576 asked for here.
  EXPECT_GT(MaxResidentBytes(), 1u << 20) << "bytes, not KiB";
}

TEST(ParseProcIO, Fields) {
  std::uint64_t r = 0, w = 0, lw = 0;
  // The results come from read_bytes, write_bytes and wchar, in that order. cancelled_write_bytes
  // ends in the same text as write_bytes and must not overwrite 8192 with 0.
  EXPECT_TRUE(
      ParseProcIO("rchar: 10\nwchar: 20\nsyscr: 1\nsyscw: 2\nread_bytes: 4096\n"
                  "write_bytes: 8192\ncancelled_write_bytes: 0\n",
                  &r, &w, &lw));
  EXPECT_EQ(r, 4096u);
  EXPECT_EQ(w, 8192u);
  EXPECT_EQ(lw, 20u);
  // All three fields are required, and a value that is no number fails as well.
  EXPECT_FALSE(ParseProcIO("rchar: 10\nwchar: 20\n", &r, &w, &lw));
  EXPECT_FALSE(
      ParseProcIO("read_bytes: x\nwrite_bytes: 1\nwchar: 1", &r, &w, &lw));
}

TEST(Machine, LoadAndCpus) {
  EXPECT_GE(LoadAverage(), 0.0);
  int cpus = LogicalCPUs();
  EXPECT_GE(cpus, 1);
  // An upper bound rather than equality, since CPUs that are configured may be offline or barred
  // to this process.
  EXPECT_LE(cpus, sysconf(_SC_NPROCESSORS_CONF));
}

int ThreadIoprio() {
  // Called through syscall() because glibc has no wrapper. Given a thread id, the kernel answers
  // for that one thread.
  return static_cast<int>(syscall(SYS_ioprio_get, ioprio::kWhoProcess,
                                  static_cast<pid_t>(syscall(SYS_gettid))));
}

TEST(Policy, ThreadSettingsStayOnTheThread) {
  int main_prio = ThreadIoprio();
  // The new thread takes the changed priorities with it when it ends. An ASSERT inside the lambda
  // leaves only the lambda, so the check after join() still runs.
  std::thread([] {
    EXPECT_TRUE(SetThreadIOPolicy(0));
    ASSERT_TRUE(SetThreadIOPolicy(kIOPolicyThrottle));
    EXPECT_EQ(ioprio::ClassOf(ThreadIoprio()), ioprio::kClassIdle);
    ASSERT_TRUE(SetThreadIOPolicy(kIOPolicyUtility));
    // Value(2, 7) is (2 << 13) | 7 = 16391: best effort at its lowest level.
    EXPECT_EQ(ThreadIoprio(), ioprio::Value(ioprio::kClassBestEffort, 7));
    auto bad = SetThreadIOPolicy(42);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().sys_errno(), EINVAL);
    SetThreadQoS(kQoSBackground);
    // On Linux the nice value belongs to a thread, so it is read by thread id; 19 is the weakest.
    EXPECT_EQ(getpriority(PRIO_PROCESS, syscall(SYS_gettid)), 19);
  }).join();
  EXPECT_EQ(ThreadIoprio(), main_prio);
  EXPECT_TRUE(DisableDatalessMaterialization());
}

// Process-wide settings are tried in a child, away from the test process.
TEST(Policy, LeaveBackgroundInAChild) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, so it never returns into the test runner or runs the parent's
  // exit handlers. Its exit code tells which check failed, such as 13 when the nice value did not
  // return to 0.
  if (pid == 0) {
    // Raising the nice value needs no privilege, but lowering it again usually does.
    setpriority(PRIO_PROCESS, getpid(), 10);
    BackgroundFacts bg = BackgroundState();
    if (bg.background != 10) _exit(10);
    Status left = LeaveBackground(kIOPolicyStandard);
    if (geteuid() != 0) _exit(left ? 11 : 0);  // may be refused; no crash
    if (!left) _exit(12);
    bg = BackgroundState();
    if (bg.background != 0) _exit(13);
    if (bg.io_policy != kIOPolicyStandard) _exit(14);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(MountInfo, Parses) {
  // The lines carry none, one or two optional fields before the "-", so the type and source can't
  // be read at a fixed column. "\040" is the octal escape for a space, and the broken line is
  // dropped, which leaves four entries.
  std::string text =
      "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
      "27 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
      "40 27 0:45 / /mnt/with\\040space rw master:3 shared:9 - tmpfs none rw\n"
      "41 27 254:0 /sub /mnt/bind rw - ext4 /dev/vda rw\n"
      "broken line\n";
  std::vector<MountEntry> mounts = ParseMountInfo(text);
  ASSERT_EQ(mounts.size(), 4u);
  EXPECT_EQ(mounts[2].mount_point, "/mnt/with space");
  EXPECT_EQ(mounts[2].fs_type, "tmpfs");
  EXPECT_EQ(mounts[2].source, "none");
  EXPECT_EQ(mounts[1].dev, makedev(254, 0));

  // Entries 1 and 3 share device 254:0, so the path decides: "/mnt/bind/y" takes the longer mount
  // point, while "/mnt/bindy" is not below it and falls back to "/". The result points into
  // `mounts`, hence the comparison of addresses.
  EXPECT_EQ(FindMount(mounts, makedev(254, 0), "/home/x"), &mounts[1]);
  EXPECT_EQ(FindMount(mounts, makedev(254, 0), "/mnt/bind/y"), &mounts[3]);
  EXPECT_EQ(FindMount(mounts, makedev(254, 0), "/mnt/bindy"), &mounts[1]);
  EXPECT_EQ(FindMount(mounts, makedev(9, 9), "/mnt/with space/z"), &mounts[2])
      << "unknown device: longest prefix";
}

TEST(UUIDText, Parses) {
  UUID u;
  ASSERT_TRUE(ParseUUIDText("0123ABCD-4567-89ab-cdef-0123456789AB", &u));
  // The dashes take no bytes and either letter case is read: "0123ABCD" fills u[0] to u[3] with 01
  // 23 AB CD.
  EXPECT_EQ(u[0], 0x01);
  EXPECT_EQ(u[3], 0xCD);
  EXPECT_EQ(u[15], 0xAB);
  for (const char* bad :
       {"", "0123ABCD-4567-89ab-cdef-0123456789A",
        "0123ABCD+4567-89ab-cdef-0123456789AB",
        "0123ABCD-4567-89ab-cdef-0123456789AG", "ABCD-1234"}) {
    EXPECT_FALSE(ParseUUIDText(bad, &u)) << bad;
  }
}

TEST(VolumeUUID, StablePerVolumeAndDistinctAcrossVolumes) {
  TempTree tree;
  auto a = VolumeUUID(tree.path());
  ASSERT_TRUE(a) << a.error().message();
  auto again = VolumeUUID(tree.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(*a, *again);
  EXPECT_NE(*a, UUID{});
  auto missing = VolumeUUID(tree / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);

  ASSERT_EQ(mkdir((tree / "t").c_str(), 0700), 0);
  // Mounting needs privilege. Without it the rest is skipped, but the checks above have already
  // counted.
  if (mount("none", (tree / "t").c_str(), "tmpfs", 0, nullptr) != 0) {
    GTEST_SKIP() << "cannot mount tmpfs here";
  }
  auto t1 = VolumeUUID(tree / "t");
  auto t2 = VolumeUUID(tree / "t");
  // Unmounted before the asserts, since a failed ASSERT returns at once and would leave the tmpfs
  // mounted inside the tree.
  umount2((tree / "t").c_str(), MNT_DETACH);
  ASSERT_TRUE(t1);
  ASSERT_TRUE(t2);
  EXPECT_EQ(*t1, *t2);
  EXPECT_NE(*t1, *a);
  // The high half of byte 6 holds the version, so 0x8N >> 4 gives 8.
  EXPECT_EQ((*t1)[6] >> 4, 8) << "a derived UUID is marked version 8";
}

TEST(LinkCount, ByPathAndById) {
  TempTree tree;
  int fd = open((tree / "f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  close(fd);
  // A second name for the same inode, which makes the expected count 2.
  ASSERT_EQ(link((tree / "f").c_str(), (tree / "g").c_str()), 0);
  struct statx sx;
  ASSERT_EQ(
      statx(AT_FDCWD, (tree / "f").c_str(), 0, STATX_INO | STATX_BTIME, &sx),
      0);
  // Stays 0 where no birth time is kept, the same value LinkCountAt falls back to, so the two
  // still match.
  std::int64_t birth = 0;
  if (sx.stx_mask & STATX_BTIME) {
    birth = sx.stx_btime.tv_sec * 1'000'000'000LL + sx.stx_btime.tv_nsec;
  }
  auto n = LinkCountAt(tree / "f", sx.stx_ino, birth);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 2u);
  // The path exists but has another inode, which counts as 0 links and not as an error.
  auto other_id = LinkCountAt(tree / "f", sx.stx_ino + 1, birth);
  ASSERT_TRUE(other_id);
  EXPECT_EQ(*other_id, 0u);
  if (birth != 0) {
    auto reborn = LinkCountAt(tree / "f", sx.stx_ino, birth + 1);
    ASSERT_TRUE(reborn);
    EXPECT_EQ(*reborn, 0u) << "the id now belongs to a newer file";
  }
  unlink((tree / "f").c_str());
  unlink((tree / "g").c_str());
  auto gone = LinkCountAt(tree / "f", sx.stx_ino, birth);
  ASSERT_TRUE(gone);
  EXPECT_EQ(*gone, 0u);

  auto by_id = LinkCount(tree.path(), sx.stx_ino, birth);
  ASSERT_FALSE(by_id);
  EXPECT_TRUE(by_id.error().Is(ErrNoLookupByID()));
}

}  // namespace
}  // namespace brevane::bridge
