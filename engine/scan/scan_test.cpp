/*
 * Runs the scanner on real folder trees and holds its totals against du, find and lstat. A typical
 * test builds a tree under a temporary folder, takes the expected sizes, calls Scan and compares
 * nodes of the returned tree; output, du and lines run the outside programs. Where a test changes
 * a mount, a file mode or the cap on held folders, it puts that back before it asserts on the
 * results. Tests that mount need root and are skipped otherwise, while the one for unreadable
 * folders gives root up in a child process. ListDir and the path helpers come at the end.
 */
#include "scan/scan.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/open_dir.h"
#include "bridge/temp_tree_for_test.h"
#include "scan/aggregate.h"
#include "scan/build.h"
#include "scan/gate_for_test.h"
#include "scan/heap.h"
#include "scan/supervise.h"

namespace brevane::scan {
namespace {

using bridge::testing::TempTree;

// Standard output of a program run with argv (no shell); "" on failure.
std::string output(const std::vector<std::string>& argv) {
  // The child's standard output becomes the pipe's write end through dup2, after which both
  // original descriptors are surplus. Arguments go straight to execvp, so spaces or quotes in a
  // path need no escaping.
  int fds[2];
  if (pipe(fds) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached if the exec fails. Without it the child would go on as a second copy of the test
    // program; _exit also keeps it from flushing output the parent had buffered.
    _exit(127);
  }
  // read reports the end once no write end is open, so the parent must drop its own or wait
  // forever.
  close(fds[1]);
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

// The first number du prints.
std::uint64_t du(const std::vector<std::string>& flags,
                 const std::string& path) {
  std::vector<std::string> argv = {"du"};
  argv.insert(argv.end(), flags.begin(), flags.end());
  argv.push_back(path);
  // du prints the size, a tab and the path; strtoull stops at the tab. No output gives 0.
  return std::strtoull(output(argv).c_str(), nullptr, 10);
}

// Counts the newlines, which is the number of paths find prints as long as no name holds a
// newline.
std::uint64_t lines(const std::vector<std::string>& argv) {
  std::string out = output(argv);
  std::uint64_t n = 0;
  for (char c : out) n += c == '\n';
  return n;
}

// The blocks of path itself in bytes, without what a folder holds: st_blocks counts units of 512.
// lstat keeps a symlink from being followed; a failure gives 0.
std::uint64_t ownAlloc(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return 0;
  return static_cast<std::uint64_t>(st.st_blocks) * 512;
}

void writeScanned(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  out << std::string(bytes, 'x');
}

void mkdirs(const std::string& path) {
  // In a helper the ASSERT ends the helper alone, not the test that called it.
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

Options scanOptionsFor(const std::string& root) {
  Options opt;
  opt.Root = root;
  opt.Workers = 3;
  opt.SpillDir = "/tmp";
  return opt;
}

tree::NodeID childNamedIn(const tree::Tree& tr, tree::NodeID parent,
                          std::string_view name) {
  for (tree::NodeID c : tr.Children(parent)) {
    if (tr.Name(c) == name) return c;
  }
  return tree::NoNode;
}

TEST(Scan, TotalsAgreeWithDuAndFind) {
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  mkdirs(root + "/a");
  mkdirs(root + "/a/b");
  mkdirs(root + "/empty");
  writeScanned(root + "/a/f1", 5000);
  writeScanned(root + "/a/f2", 1);
  writeScanned(root + "/a/b/f3", 100000);
  // 3 MiB, far above the other files, so that it heads the root's large-file rows below.
  writeScanned(root + "/big", 3 << 20);
  // Two links in one folder, links across folders, and a link whose other
  // name lies outside the root.
  writeScanned(root + "/a/h1", 20000);
  ASSERT_EQ(::link((root + "/a/h1").c_str(), (root + "/a/h2").c_str()), 0);
  writeScanned(root + "/a/x1", 30000);
  ASSERT_EQ(::link((root + "/a/x1").c_str(), (root + "/a/b/x2").c_str()), 0);
  writeScanned(tmp / "outside", 40000);
  ASSERT_EQ(::link((tmp / "outside").c_str(), (root + "/o").c_str()), 0);
  ASSERT_EQ(symlink("a", (root + "/s").c_str()), 0);

  auto res = Scan(nullptr, scanOptionsFor(root + "/./"));
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  ASSERT_TRUE(tr.Complete(res->Root));
  // The root's own blocks count as du counts them.
  EXPECT_EQ(tr.OwnAlloc(res->Root), ownAlloc(root));
  // For du, -s prints one total, -B1 counts in bytes and -l counts a hard link at each of its
  // names, which is what Naive is held against.
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, du({"-sB1"}, root));
  EXPECT_EQ(tr.Naive(res->Root), du({"-lsB1"}, root));
  EXPECT_EQ(tr.Subtree(res->Root).Files,
            lines({"find", root, "-mindepth", "1", "!", "-type", "d"}));
  EXPECT_EQ(tr.Subtree(res->Root).Dirs,
            lines({"find", root, "-mindepth", "1", "-type", "d"}));
  // f1, f2, f3, big, h1, h2, x1, x2, o and the symlink s make 10; the root is not among the 3
  // folders a, b and empty. The shared objects are the inodes behind h1, x1 and o.
  EXPECT_EQ(res->Stats.Files, 10);
  EXPECT_EQ(res->Stats.Dirs, 3);
  EXPECT_EQ(res->Stats.SharedObjects, 3);
  EXPECT_EQ(res->Stats.Errors, 0);
  EXPECT_TRUE(res->Incomplete.empty());
  EXPECT_EQ(tr.Name(res->Root), root) << "the root path is cleaned";
  EXPECT_GT(res->Stats.Workers, 0);
  struct stat st {};
  ASSERT_EQ(stat(root.c_str(), &st), 0);
  EXPECT_EQ(res->RootID.Ino, st.st_ino);
  EXPECT_EQ(res->RootID.Dev, static_cast<std::uint64_t>(st.st_dev));

  large::Settings settings;
  auto rows = res->candidates->get(res->Root, tr.Subtree(res->Root).Alloc,
                                   tr.Direct(res->Root).Alloc, settings);
  ASSERT_TRUE(rows) << rows.error().message();
  ASSERT_FALSE(rows->empty());
  EXPECT_EQ((*rows)[0].Name, "big");
  EXPECT_TRUE(res->Close());
  EXPECT_TRUE(res->Close()) << "a second Close is harmless";
}

TEST(Scan, WideTreeAgreesWithDu) {
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  for (int i = 0; i < 40; ++i) {
    const std::string d = root + "/d" + std::to_string(i);
    mkdirs(d);
    mkdirs(d + "/inner");
    for (int j = 0; j < 15; ++j) {
      writeScanned(d + "/f" + std::to_string(j), 1000 * (i + 1) + j);
    }
    writeScanned(d + "/inner/g", 70000);
    // One inode gets 40 names: f1 in d0 and an l in 39 inner folders. du counts its blocks once,
    // with -l 40 times, and both totals must agree.
    if (i > 0) {
      ASSERT_EQ(::link((root + "/d0/f1").c_str(), (d + "/inner/l").c_str()), 0);
    }
  }
  Options opt = scanOptionsFor(root);
  opt.Workers = 8;
  int reports = 0;
  opt.Progress = [&](const Progress&) { ++reports; };
  auto res = Scan(nullptr, opt);
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, du({"-sB1"}, root));
  EXPECT_EQ(tr.Naive(res->Root), du({"-lsB1"}, root));
  EXPECT_EQ(tr.Subtree(res->Root).Files,
            lines({"find", root, "-mindepth", "1", "!", "-type", "d"}));
  // 40 folders, their 40 inner ones and the root.
  EXPECT_EQ(res->Stats.Listed, 81);
  EXPECT_EQ(tr.Len(), 81u);
  EXPECT_GE(reports, 1);
}

// A folder of many empty files holds all its bytes in its own blocks: as a
// scan root it must show them (every size of the root), as du does.
TEST(Scan, WideFolderAsRootCountsItsOwnBlocks) {
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  for (int i = 0; i < 3000; ++i) {
    const std::string name =
        root + "/an-empty-file-with-a-rather-long-name-" + std::to_string(i);
    std::ofstream(name).flush();
  }
  const std::uint64_t own = ownAlloc(root);
  // Empty files have no blocks, so whatever size the root shows must come from the folder itself.
  ASSERT_GT(own, 4096u) << "the folder should span several blocks";
  auto res = Scan(nullptr, scanOptionsFor(root));
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, own);
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, du({"-sB1"}, root));
  EXPECT_EQ(tr.Direct(res->Root).Alloc, own);
  EXPECT_EQ(tr.Naive(res->Root), own);
  EXPECT_EQ(tr.Exclusive(res->Root), own);
  EXPECT_EQ(tr.Subtree(res->Root).Files, 3000u);
  // Apparent sizes: du adds each folder's own size, the scan none.
  struct stat st {};
  ASSERT_EQ(lstat(root.c_str(), &st), 0);
  // The files are empty and add 0, so the folder's st_size is the whole difference.
  EXPECT_EQ(
      tr.Subtree(res->Root).Logical + static_cast<std::uint64_t>(st.st_size),
      du({"-sB1", "--apparent-size"}, root));
}

// A chain of folders deeper than the kernel takes a path of: every folder
// is found and sized as du sizes it, and no descriptor is left open.
TEST(Scan, DeepChainAgreesWithDu) {
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  constexpr int kLevels = 1200;  // paths of 4,800 bytes and more
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Each level is made and opened relative to its parent's descriptor, since the full path would
  // pass the 4,096-byte limit on the way down. The parent is closed at once, so one folder of the
  // chain is open between steps.
  for (int i = 0; i < kLevels; ++i) {
    ASSERT_EQ(mkdirat(fd, "dir", 0755), 0) << i;
    int child = openat(fd, "dir", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(child, 0);
    if (i % 7 == 0) {
      int f = openat(child, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      ASSERT_GE(f, 0);
      ASSERT_EQ(write(f, "0123456789", 10), 10);
      close(f);
    }
    close(fd);
    fd = child;
  }
  close(fd);
  const int heldBefore = bridge::HeldDirs();
  auto res = Scan(nullptr, scanOptionsFor(root));
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  EXPECT_EQ(res->Stats.Errors, 0);
  EXPECT_EQ(tr.Subtree(res->Root).Dirs, static_cast<std::uint64_t>(kLevels));
  // Files lie at levels 0, 7 and so on up to 1197: rounding 1200 / 7 up gives (1200 + 6) / 7 =
  // 172.
  EXPECT_EQ(tr.Subtree(res->Root).Files, (kLevels + 6) / 7 * 1u);
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, du({"-sB1"}, root));
  EXPECT_EQ(tr.Naive(res->Root), du({"-lsB1"}, root));
  EXPECT_EQ(bridge::HeldDirs(), heldBefore);

  // With no folder held, every folder is opened by its path, in pieces
  // once the path is too long for one call: the same sizes. (Of the last
  // levels only: by path, the cost grows with the square of the depth.)
  std::string sub = root;
  for (int i = 0; i < 1000; ++i) sub += "/dir";
  // 1,000 levels add 4,000 bytes; the root's path still has to fit one call, for Scan starts with
  // an lstat of it.
  ASSERT_LT(sub.size(), 4096u);
  const int cap = bridge::HeldDirCap();
  bridge::SetHeldDirCap(0);
  auto byPath = Scan(nullptr, scanOptionsFor(sub));
  // Restored before the assertions, so a failing one does not leave later tests without held
  // folders.
  bridge::SetHeldDirCap(cap);
  ASSERT_TRUE(byPath) << byPath.error().message();
  EXPECT_EQ(byPath->Stats.Errors, 0);
  EXPECT_EQ(byPath->Tree->Subtree(byPath->Root).Dirs,
            static_cast<std::uint64_t>(kLevels - 1000));
  tree::NodeID same = res->Root;
  // Goes down the same 1,000 levels in the first tree, to compare one folder's size as found both
  // ways.
  for (int i = 0; i < 1000; ++i) same = childNamedIn(tr, same, "dir");
  ASSERT_NE(same, tree::NoNode);
  EXPECT_EQ(byPath->Tree->Subtree(byPath->Root).Alloc, tr.Subtree(same).Alloc);
}

// Runs a scan of root as user and group 65534 when we are root (root reads
// every folder), else as ourselves. Reports through a pipe: the root's
// subtree bytes and files, Errors, and the locked folder's flags.
struct unprivilegedOutcome {
  bool ok = false;
  std::uint64_t alloc = 0, files = 0, errors = 0, flags = 0, incomplete = 0;
  std::uint64_t noexecFlags = 0;
  std::string error;
};

unprivilegedOutcome scanUnprivileged(const std::string& root) {
  unprivilegedOutcome out;
  // The text has a fixed order, the word ok and six numbers, which the extraction at the end of
  // the function must match. A string serves both cases, since a child process can hand its result
  // back through a pipe but not as an object.
  auto run = [&]() -> std::string {
    auto res = Scan(nullptr, scanOptionsFor(root));
    if (!res) return "error " + res.error().message();
    const tree::Tree& tr = *res->Tree;
    tree::NodeID locked = childNamedIn(tr, res->Root, "locked");
    tree::NodeID noexec = childNamedIn(tr, res->Root, "noexec");
    std::ostringstream s;
    s << "ok " << tr.Subtree(res->Root).Alloc << ' '
      << tr.Subtree(res->Root).Files << ' ' << res->Stats.Errors << ' '
      << (locked == tree::NoNode ? 0 : tr.Flags(locked)) << ' '
      << res->Incomplete.size() << ' '
      << (noexec == tree::NoNode ? 0 : tr.Flags(noexec));
    return s.str();
  };
  std::string text;
  if (geteuid() != 0) {
    text = run();
  } else {
    // Privileges given up for good cannot be taken back, so the scan runs in a child and the test
    // itself stays root.
    int fds[2];
    if (pipe(fds) != 0) return out;
    pid_t pid = fork();
    if (pid == 0) {
      close(fds[0]);
      std::string msg;
      // The groups go before the user id, for without user 0 the process may no longer change
      // them.
      if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
          setresuid(65534, 65534, 65534) != 0) {
        msg = "error cannot drop privileges";
      } else {
        msg = run();
      }
      (void)!write(fds[1], msg.data(), msg.size());
      // Leaves without destructors or exit handlers, which would act a second time on what the
      // parent still uses.
      _exit(0);
    }
    close(fds[1]);
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) text.append(buf, n);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
  }
  std::istringstream in(text);
  std::string word;
  in >> word;
  if (word != "ok") {
    out.error = text;
    return out;
  }
  in >> out.alloc >> out.files >> out.errors >> out.flags >> out.incomplete >>
      out.noexecFlags;
  out.ok = true;
  return out;
}

TEST(Scan, UnreadableFolderIsMarkedAndEverythingElseCounted) {
  // Under /tmp, which user 65534 can traverse.
  char pattern[] = "/tmp/brevane-walk-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern;
  // mkdtemp makes the folder with mode 0700, which would shut the other user out at the top.
  ASSERT_EQ(chmod(base.c_str(), 0755), 0);
  mkdirs(base + "/open");
  mkdirs(base + "/locked");
  writeScanned(base + "/open/f", 3000);
  writeScanned(base + "/top", 7000);
  writeScanned(base + "/locked/hidden", 5000);
  // Readable but not searchable: the names list, their attributes don't.
  mkdirs(base + "/noexec");
  writeScanned(base + "/noexec/e", 6000);
  // Taken while the folders can still be read. For both shut folders the whole size is subtracted
  // and their own blocks are added back, since those are still seen from the parent.
  const std::uint64_t expected =
      du({"-sB1"}, base) - du({"-sB1"}, base + "/locked") +
      ownAlloc(base + "/locked") - du({"-sB1"}, base + "/noexec") +
      ownAlloc(base + "/noexec");
  ASSERT_EQ(chmod((base + "/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((base + "/noexec").c_str(), 0444), 0);

  unprivilegedOutcome got = scanUnprivileged(base);

  // Modes come back and the tree is removed before the results are asserted, since a failing
  // ASSERT would leave it behind in /tmp.
  chmod((base + "/locked").c_str(), 0755);
  chmod((base + "/noexec").c_str(), 0755);
  output({"rm", "-rf", base});
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.alloc, expected);
  // These are open/f and top; hidden and e cannot be counted. Each of the two shut folders gives
  // one error and one incomplete entry.
  EXPECT_EQ(got.files, 2u);
  EXPECT_EQ(got.errors, 2u);
  EXPECT_EQ(got.incomplete, 2u);
  EXPECT_EQ(got.flags & (kFlagInaccessible | kFlagIncomplete),
            kFlagInaccessible | kFlagIncomplete);
  EXPECT_EQ(got.noexecFlags & (kFlagInaccessible | kFlagIncomplete),
            kFlagIncomplete)
      << "an entry that cannot be read marks its folder incomplete only";
}

TEST(Scan, BindMountOfAFolderIntoItselfDoesNotLoop) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  mkdirs(root + "/sub");
  writeScanned(root + "/f", 4096);
  // The mounted "sub" shows the root's own blocks: du counts them once.
  const std::uint64_t expected = ownAlloc(root) + ownAlloc(root + "/f");
  if (mount(root.c_str(), (root + "/sub").c_str(), nullptr, MS_BIND, nullptr) !=
      0) {
    GTEST_SKIP() << "bind mount not permitted here: " << std::strerror(errno);
  }
  auto res = Scan(nullptr, scanOptionsFor(root));
  // du has to run while the mount is in place, and the unmount before the assertions, so that a
  // failing one leaves no mount behind for the clean-up of the temporary tree.
  const std::uint64_t duAlloc = du({"-sB1"}, root);
  umount2((root + "/sub").c_str(), MNT_DETACH);
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  EXPECT_EQ(tr.Len(), 2u);
  tree::NodeID sub = childNamedIn(tr, res->Root, "sub");
  ASSERT_NE(sub, tree::NoNode);
  EXPECT_EQ(tr.Flags(sub) & kFlagMountPoint, kFlagMountPoint);
  EXPECT_EQ(tr.Subtree(res->Root).Files, 1u);
  EXPECT_EQ(tr.Subtree(sub).Alloc, 0u) << "the root's blocks, counted there";
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, expected);
  EXPECT_EQ(tr.Subtree(res->Root).Alloc, duAlloc);
}

// A bind mount of a sibling is no loop: like any mount point it keeps the
// blocks of the folder it shows and is not entered.
TEST(Scan, BindMountOfASiblingKeepsItsOwnBlocks) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  mkdirs(root + "/src");
  mkdirs(root + "/bind");
  writeScanned(root + "/src/g", 8192);
  const std::uint64_t srcOwn = ownAlloc(root + "/src");
  if (mount((root + "/src").c_str(), (root + "/bind").c_str(), nullptr, MS_BIND,
            nullptr) != 0) {
    GTEST_SKIP() << "bind mount not permitted here: " << std::strerror(errno);
  }
  auto res = Scan(nullptr, scanOptionsFor(root));
  umount2((root + "/bind").c_str(), MNT_DETACH);
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  tree::NodeID bind = childNamedIn(tr, res->Root, "bind");
  ASSERT_NE(bind, tree::NoNode);
  EXPECT_EQ(tr.Flags(bind) & kFlagMountPoint, kFlagMountPoint);
  // The mount point gets src's own blocks but not g's, as it is not entered; g is the single file
  // counted.
  EXPECT_EQ(tr.Subtree(bind).Alloc, srcOwn);
  EXPECT_EQ(tr.Subtree(res->Root).Files, 1u);
}

// The wump summaries come from the tree the walk leaves: a node_modules
// folder nested in another adds nothing of its own.
TEST(Scan, NestedNodeModulesCountOnce) {
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  for (const char* d : {"/app", "/app/node_modules", "/app/node_modules/x",
                        "/app/node_modules/x/node_modules", "/lib",
                        "/lib/node_modules", "/repo", "/repo/.git"}) {
    mkdirs(root + d);
  }
  writeScanned(root + "/app/node_modules/x/node_modules/f", 8192);
  writeScanned(root + "/lib/node_modules/g", 4096);
  auto res = Scan(nullptr, scanOptionsFor(root));
  ASSERT_TRUE(res) << res.error().message();
  numberNodes(*res->Tree, res->Root);
  bvx::Wumps w = wumps(*res->Tree);
  ASSERT_TRUE(w.contains("node_modules"));
  // The ones in app and lib count; the one inside app/node_modules/x lies within another and does
  // not.
  EXPECT_EQ(w["node_modules"].Count, 2u);
  EXPECT_EQ(w["node_modules"].Top.size(), 2u);
  ASSERT_TRUE(w.contains("git_repos"));
  EXPECT_EQ(w["git_repos"].Count, 1u);
}

TEST(Scan, RootErrors) {
  TempTree tmp;
  mkdirs(tmp / "dir");
  ASSERT_EQ(symlink("dir", (tmp / "link").c_str()), 0);
  // The link leads to a real folder, so it is the refusal of symlinks that is tested, not a
  // missing target.
  auto viaLink = Scan(nullptr, scanOptionsFor(tmp / "link"));
  ASSERT_FALSE(viaLink);
  EXPECT_EQ(viaLink.error().message(),
            "scan root: " + (tmp / "link") +
                ": not a directory (symlinks are not followed)");
  auto missing = Scan(nullptr, scanOptionsFor(tmp / "missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message().rfind("scan root: ", 0), 0u);
  EXPECT_EQ(missing.error().sys_errno(), ENOENT);
}

TEST(Scan, ASilentRootStopsTheScanAndSettingsComeBack) {
  TempTree tmp;
  const HeapSettings before = CurrentHeapSettings();
  Options opt = scanOptionsFor(tmp.path());
  opt.DirTimeout = std::chrono::milliseconds(50);
  // Silent until the scan has given up on it: a root that answered after a
  // fixed time could still beat a scan held up past its deadline.
  auto answer = std::make_shared<testing::Gate>();
  // The hook runs in the task that opens the root, which can outlive the call to Scan; it holds
  // the gate by shared pointer for that reason.
  opt.beforeRoot = [answer] { answer->Wait(); };
  std::vector<std::string> logged;
  opt.Logf = [&](const std::string& m) { logged.push_back(m); };
  auto res = Scan(nullptr, opt);
  answer->Open();
  ASSERT_FALSE(res);
  EXPECT_TRUE(res.error().Is(ErrStalled()));
  EXPECT_NE(res.error().message().find("the root didn't answer for 50ms"),
            std::string::npos)
      << res.error().message();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0], "brevane: " + res.error().message());
  // The memory guard is set up before the root is opened, so even this early return has to run it.
  EXPECT_EQ(CurrentHeapSettings().SoftLimit, before.SoftLimit);
  EXPECT_EQ(CurrentHeapSettings().ReclaimPercent, before.ReclaimPercent);
}

TEST(Scan, ExclusionsLeaveFoldersOutAndIgnoreWhatIsNoFolder) {
  TempTree tmp;
  const std::string root = tmp / "root";
  mkdirs(root);
  mkdirs(root + "/keep");
  mkdirs(root + "/skip");
  writeScanned(root + "/skip/f", 9000);
  writeScanned(root + "/file", 10);
  Options opt = scanOptionsFor(root);
  // One folder, written with a trailing slash that cleaning removes, one path that does not exist
  // and one plain file; just the first may count as excluded.
  opt.Exclude = {root + "/skip/", root + "/missing", root + "/file"};
  auto res = Scan(nullptr, opt);
  ASSERT_TRUE(res) << res.error().message();
  const tree::Tree& tr = *res->Tree;
  tree::NodeID skip = childNamedIn(tr, res->Root, "skip");
  EXPECT_EQ(tr.Flags(skip) & kFlagExcluded, kFlagExcluded);
  EXPECT_EQ(tr.Subtree(skip).Files, 0u);
  EXPECT_EQ(res->Stats.Excluded, 1);
  EXPECT_EQ(tr.Subtree(res->Root).Files, 1u);
}

TEST(Scan, CancelledScanReturnsTheCancellation) {
  TempTree tmp;
  mkdirs(tmp / "a");
  auto ctx = std::make_shared<Context>();
  ctx->Cancel();
  auto res = Scan(ctx, scanOptionsFor(tmp.path()));
  ASSERT_FALSE(res);
  EXPECT_TRUE(IsCancellation(res.error())) << res.error().message();
}

TEST(ListDir, ListsEntriesAndStopsAtTheCallbacksError) {
  TempTree tmp;
  writeScanned(tmp / "a", 1);
  writeScanned(tmp / "b", 1);
  std::vector<std::string> names;
  Context ctx;
  // The name is copied out, as the record is valid during the call only.
  ASSERT_TRUE(ListDir(ctx, tmp.path(), "", [&](const bridge::Record& r) {
    names.emplace_back(r.NameText());
    return Status{};
  }));
  // Listing order is the file system's, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  Status stopped = ListDir(ctx, tmp.path(), "", [](const bridge::Record&) {
    return Status(Fail("enough"));
  });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "enough");
  Status file = ListDir(ctx, tmp / "a", "",
                        [](const bridge::Record&) { return Status{}; });
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().sys_errno(), ENOTDIR);
}

TEST(Paths, CleanPath) {
  // Going up from / stays at /, while a relative path that climbs past its start keeps the step it
  // cannot resolve: in a/../.. the first .. cancels a and the second remains.
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},           {"/", "/"},          {"//a//b/", "/a/b"},
      {"/a/./b/..", "/a"}, {"/../a", "/a"},     {"a/../..", ".."},
      {"./", "."},         {"a/b/../../c", "c"}};
  for (auto [in, want] : cases) EXPECT_EQ(cleanPath(in), want) << in;
}

TEST(Paths, MountOf) {
  const std::vector<std::string> mounts = {"/", "/Volumes/X"};
  EXPECT_EQ(mountOf("/Volumes/X/a", mounts), "/Volumes/X");
  EXPECT_EQ(mountOf("/Volumes/X", mounts), "/Volumes/X");
  // A shared prefix is not enough: after /Volumes/X comes an a, not a slash, so the longest mount
  // left is /.
  EXPECT_EQ(mountOf("/Volumes/Xa", mounts), "/");
  EXPECT_EQ(mountOf("/a", {}), "");
}

}  // namespace
}  // namespace brevane::scan
