// For the Xvfb tests of views over the engine's history fixture store
// (`brevane query fixture --history` at a fixed now): a store and home of
// the test's own, the host's environment pointed at them, and the store's
// variables kept for other programs the test runs.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/entry/test_support.h"
#include "proc/runner.h"
#include "view_host_process.h"

namespace brevane::views::testing {

inline constexpr char kHistoryStoreNow[] = "2026-12-10T12:00:00Z";

class HistoryStoreXvfbTest : public XvfbHostTest {
 protected:
  void SetUp() override {
    XvfbHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    char dir[] = "/tmp/brevane-history-xvfb-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    dir_ = dir;
    store_ = {"BREVANE_HOME=" + (dir_ / "store").string(),
              "HOME=" + (dir_ / "home").string(),
              std::string("BREVANE_FAKE_NOW=") + kHistoryStoreNow,
              std::string("BREVANE_BIN=") + BREVANE_BINARY};
    std::filesystem::create_directories(dir_ / "home");
    proc::RunSpec fixture;
    fixture.argv = {BREVANE_BINARY, "query", "fixture",
                    "--history",    "--now", kHistoryStoreNow};
    fixture.env = ui::testing::EnvWithout({}, store_);
    fixture.limit = std::chrono::seconds(120);
    ASSERT_TRUE(proc::Output(fixture).has_value());
    std::erase_if(env_, [](const std::string& var) {
      for (const char* name :
           {"BREVANE_HOME=", "HOME=", "BREVANE_FAKE_NOW=", "BREVANE_BIN="}) {
        if (var.starts_with(name)) return true;
      }
      return false;
    });
    env_.insert(env_.end(), store_.begin(), store_.end());
  }
  void TearDown() override {
    xvfb_.End();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

  std::filesystem::path dir_;
  // The store's, home's and clock's variables.
  std::vector<std::string> store_;
};

}  // namespace brevane::views::testing
