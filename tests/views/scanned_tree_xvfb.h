// For the Xvfb tests of views over a scanned tree: a small tree of the
// test's own (big/inner/a.bin 150 MB, big/b.bin 40 MB, small/c.bin 30 MB),
// scanned by the engine built in this tree into a store of the test's own,
// with a home, configuration and data folder there too.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "proc/runner.h"
#include "view_host_process.h"

namespace brevane::views::testing {

class ScannedTreeXvfbTest : public XvfbHostTest {
 protected:
  void SetUp() override {
    XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char pattern[] = "/tmp/brevane-tree-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    tree_ = dir_ / "tree";
    std::filesystem::create_directories(tree_ / "big" / "inner");
    std::filesystem::create_directories(tree_ / "small");
    std::filesystem::create_directories(dir_ / "home");
    ASSERT_TRUE(Allocated(tree_ / "big" / "inner" / "a.bin", 150'000'000));
    ASSERT_TRUE(Allocated(tree_ / "big" / "b.bin", 40'000'000));
    ASSERT_TRUE(Allocated(tree_ / "small" / "c.bin", 30'000'000));
    for (const char* var : {"BREVANE_HOME=", "HOME=", "XDG_CONFIG_HOME=",
                            "XDG_DATA_HOME=", "BREVANE_BIN="}) {
      std::erase_if(env_,
                    [&](const std::string& v) { return v.starts_with(var); });
    }
    env_.push_back("BREVANE_HOME=" + (dir_ / "store").string());
    env_.push_back("HOME=" + (dir_ / "home").string());
    env_.push_back("XDG_CONFIG_HOME=" + (dir_ / "config").string());
    env_.push_back("XDG_DATA_HOME=" + (dir_ / "data").string());
    env_.push_back(std::string("BREVANE_BIN=") + BREVANE_BINARY);
    ASSERT_TRUE(Engine({"scan", tree_.string()})) << "the scan failed";
  }
  void TearDown() override {
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Runs the engine in the test's store; false when it fails.
  bool Engine(std::vector<std::string> args) {
    proc::RunSpec run;
    run.argv = {BREVANE_BINARY};
    run.argv.insert(run.argv.end(), args.begin(), args.end());
    run.env = env_;
    run.limit = 120s;
    return proc::Output(run).has_value();
  }

  // Sizes the engine counts: allocated blocks, not holes.
  static bool Allocated(const std::filesystem::path& file, off_t bytes) {
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool ok = ::posix_fallocate(fd, 0, bytes) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path dir_, tree_;
};

}  // namespace brevane::views::testing
