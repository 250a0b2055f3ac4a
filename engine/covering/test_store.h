// Test support for the commands that read the store: a fresh store
// directory set as BREVANE_HOME (and a fresh HOME), and hand-made indexes
// saved in it.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "carry/test_tree.h"
#include "gtest/gtest.h"
#include "proc/scoped_env.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::covering::testing {

using proc::ScopedEnv;

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kT0 = 1'700'000'000 * kSecond;

class StoreFixture : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;
  const std::string home_ = dir_.path() + "/store";
  const std::string user_ = dir_.path() + "/user";
  ScopedEnv store_env_{"BREVANE_HOME", home_};
  ScopedEnv home_env_{"HOME", user_};
  ScopedEnv now_env_{"BREVANE_FAKE_NOW", ""};

  std::string indexDir() const { return home_ + "/index"; }

  // Saves an index of root in the store, as a scan would name it.
  std::string Save(const std::string& root, std::int64_t created_ns,
                   const std::vector<carry::testing::Folder>& folders,
                   const std::string& stats = "{}") {
    store::Store st{indexDir()};
    auto path =
        st.NewPath(root, store::Time(std::chrono::nanoseconds(created_ns)), {});
    EXPECT_TRUE(path) << path.error().message();
    Status w =
        carry::testing::WriteTree(*path, root, created_ns, folders, stats);
    EXPECT_TRUE(w) << w.error().message();
    return *path;
  }
};

}  // namespace brevane::covering::testing
