// Test support: a server over a store in a fresh temporary folder, with
// helpers that save indexes into it and ask it requests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/json.h"
#include "serve/request.h"
#include "serve/server.h"
#include "serve/test_index.h"
#include "store/store.h"
#include "store/test_index.h"

namespace brevane::serve::testing {

inline constexpr std::int64_t kT0 = 1'700'000'000'000'000'000;

class ServeTest : public ::testing::Test {
 protected:
  store::testing::TempDir dir_;
  const std::string home_ = dir_.path() + "/store";
  const std::string root_ = dir_.path() + "/data";
  std::vector<std::string> lines_;
  Server server_{store::Store{home_ + "/index"}, [this](std::string_view l) {
                   lines_.emplace_back(l);
                   return Status{};
                 }};

  void SetUp() override { std::filesystem::create_directories(root_); }

  // Saves an index of root into the store, as a scan would.
  std::string Save(std::int64_t created, const std::vector<Folder>& folders,
                   const std::string& root = "",
                   std::array<std::uint8_t, 16> volume = {}) {
    const std::string r = root.empty() ? root_ : root;
    store::Store st{home_ + "/index"};
    auto path =
        st.NewPath(r, store::Time(std::chrono::nanoseconds(created)), volume);
    EXPECT_TRUE(path) << path.error().message();
    Status w = WriteIndex(*path, r, created, folders, volume);
    EXPECT_TRUE(w) << w.error().message();
    return *path;
  }

  // The reply as the client reads it: written as its line, and parsed.
  nlohmann::json Ask(const nlohmann::json& request) {
    auto req = DecodeRequest(request.dump());
    EXPECT_TRUE(req) << req.error().message();
    return nlohmann::json::parse(cli::DumpJSON(server_.respond(*req)));
  }

  // The error text of a reply that must have failed.
  std::string ErrorOf(const nlohmann::json& request) {
    nlohmann::json reply = Ask(request);
    EXPECT_EQ(reply.size(), 3u) << reply.dump();
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    return reply.value("error", "");
  }
};

}  // namespace brevane::serve::testing
