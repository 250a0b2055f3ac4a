/*
 * Pins down the texts of Label, the key lookup of Reclaim and the choice PickWins makes among
 * wins. The label cases are a table run against one home folder, and many of them exist to fix
 * which of two matching rules wins. The wins are built with W and compared by path alone, since
 * the order and the selection are what matters.
 */
#include "report/labels.h"

#include <gtest/gtest.h>

#include "report/wins.h"

namespace brevane::report {
namespace {

TEST(LabelTest, Rules) {
  struct Case {
    std::string path;
    std::uint64_t flags;
    std::string label;
  };
  const std::string H = "/Users/x";
  // Several cases guard rule order or matching limits. "go-buildx" must not count as go-build, so
  // it falls to the app caches rule; node_modules with 0x60 stays npm packages; a repository
  // inside Library/Caches stays a repository; Docker.raw inside Docker's own container folder is
  // Docker data, elsewhere a VM disk image; and "WIN.VMDK" gets no label because extensions are
  // compared with case.
  const Case cases[] = {
      {H + "/Library/Caches/go-build/ab", 0, "Go build cache"},
      {H + "/Library/Caches/Yarn/v6", 0, "Yarn cache"},
      {H + "/Library/Caches/SomeApp", 0, "app caches"},
      {H + "/Library/Caches/go-buildx", 0, "app caches"},
      {H + "/go/pkg/mod/x", 0, "Go module cache"},
      {H + "/Code/app/node_modules", 0x60, "npm packages"},
      {H + "/Code/app/node_modules/", 0, "npm packages"},
      {H + "/Code/wt", 0x60, "git worktree"},
      {H + "/Code/repo", 0x40, "git repository"},
      {H + "/Library/Caches/repo", 0x40, "git repository"},
      {H + "/Code/app/.local/bin", 0, "local build artifacts"},
      {H + "/.local/bin", 0, ""},
      {H + "/.local/share/uv/python", 0, "uv data in ~/.local/share"},
      {H + "/.local/share/pnpm/store", 0, "pnpm data in ~/.local/share"},
      {H + "/.local/state/x", 0, "x state and logs in ~/.local/state"},
      {H + "/.local/share/mise/installs/go", 0, "mise tool installs"},
      {"/private/var/folders/ab/cd/T/x", 0, "temporary files"},
      {"/private/var/folders/ab/cd/C", 0, ""},
      {"/tmp", 0, "temporary files"},
      {"/tmpx", 0, ""},
      {H + "/VMs/win.vmwarevm/disk", 0, "VM disk image"},
      {H + "/VMs/WIN.VMDK", 0, ""},
      {H + "/Library/Containers/com.docker.docker/Data/vms/0/Docker.raw", 0,
       "Docker data"},
      {H + "/x/Docker.raw", 0, "VM disk image"},
      {H + "/.orbstack/data", 0, "OrbStack containers and VMs"},
      {"/Applications", 0, "apps"},
      {"/Applications/Xcode.app", 0, ""},
      {H + "/Applications", 0, "apps"},
      {H + "/Library", 0, "app data and caches"},
      {"/opt/homebrew/Cellar/go", 0, "Homebrew packages"},
      {H + "/.ollama/models", 0, "Ollama models"},
      {H + "/.cache/pip", 0, "tool caches in ~/.cache"},
  };
  for (const Case& c : cases) {
    // Both cached cache folders are empty here, so the Go labels in the table come from the
    // default places below home.
    EXPECT_EQ(Label(c.path, c.flags, H, "", ""), c.label) << c.path;
  }
  // The cached cache folders count for themselves only.
  EXPECT_EQ(Label("/Volumes/Fast/gocache", 0, H, "/Volumes/Fast/gocache", ""),
            "Go build cache");
  EXPECT_EQ(
      Label("/Volumes/Fast/gocache/ab", 0, H, "/Volumes/Fast/gocache", ""), "");
  EXPECT_EQ(Label("/m", 0, H, "", "/m"), "Go module cache");
  // An empty home gives /x.
  EXPECT_EQ(Label("/.npm", 0, "", "", ""), "npm cache");
}

TEST(ReclaimTest, KnownAndUnknownKeys) {
  auto [m, ok] = Reclaim("go_build_cache");
  EXPECT_TRUE(ok);
  EXPECT_EQ(m.Method, "go clean -cache");
  auto [x, found] = Reclaim("xcode_derived_data");
  EXPECT_TRUE(found);
  EXPECT_EQ(x.What, "Xcode build products");
  // A key without a table row gives false and empty texts, not an error.
  auto [none, missing] = Reclaim("library_caches");
  EXPECT_FALSE(missing);
  EXPECT_EQ(none.What, "");
  EXPECT_EQ(none.Method, "");
}

Win W(std::string path, std::uint64_t excl, bool checked, bool safe) {
  Win w;
  w.Path = std::move(path);
  w.Exclusive = excl;
  w.Checked = checked;
  w.Safe = safe;
  return w;
}

std::vector<std::string> LabelPaths(const std::vector<Win>& wins) {
  std::vector<std::string> out;
  for (const Win& w : wins) out.push_back(w.Path);
  return out;
}

TEST(PickWinsTest, LargestSafeFirstNeverOverlapping) {
  constexpr std::uint64_t GB = 1'000'000'000;
  // /a/b lies inside /a and is larger, so it is taken and /a is dropped, although /a comes first
  // in the input. /c is unchecked and still fills a free place.
  const std::vector<Win> in = {W("/a", 5 * GB, true, true),
                               W("/a/b", 9 * GB, true, true),
                               W("/c", 1 * GB, false, false)};
  // A limit of zero or below gives an empty list.
  EXPECT_TRUE(PickWins(in, 0).empty());
  EXPECT_TRUE(PickWins(in, -1).empty());
  EXPECT_EQ(LabelPaths(PickWins(in, 5)),
            (std::vector<std::string>{"/a/b", "/c"}));
  EXPECT_EQ(LabelPaths(PickWins(in, 1)), (std::vector<std::string>{"/a/b"}));
  EXPECT_EQ(in[0].Path, "/a");  // the input keeps its order

  // Each entry tests one rule. /unsafe was checked and found not safe, so its 50 GB do not help
  // it; /zero frees nothing. The second /s1 repeats a path already taken. /s10 only shares leading
  // letters with /s1 and is not inside it, so it stays. /u1 is larger than every safe win but
  // unchecked, so it comes last.
  const std::vector<Win> mixed = {
      W("/unsafe", 50 * GB, true, false), W("/zero", 0, true, true),
      W("/u1", 7 * GB, false, false),     W("/s1", 3 * GB, true, true),
      W("/s2", 3 * GB, true, true),       W("/s1", 2 * GB, false, false),
      W("/s10", 1 * GB, true, true)};
  EXPECT_EQ(LabelPaths(PickWins(mixed, 10)),
            (std::vector<std::string>{"/s1", "/s2", "/s10", "/u1"}));
}

}  // namespace
}  // namespace brevane::report
