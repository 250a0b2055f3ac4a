// The engine is found beside the running program: in its bundle, through
// BREVANE_BIN, or at the top of the build tree the program lives in.
#include "app/bundle/helper_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace brevane::model {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "#!/bin/sh\n";
  ::chmod(path.c_str(), executable ? 0755 : 0644);
}

TEST(HelperPathTest, BundleThenVariableThenBuildTree) {
  char dir[] = "/tmp/brevane-helper-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const fs::path base = dir;
  const fs::path app = base / "build" / "Brevane.app" / "Contents";
  Touch(app / "MacOS" / "Brevane-app", true);
  Touch(base / "build" / "CMakeCache.txt", false);
  Touch(base / "build" / "app" / "model" / "model_test", true);
  const std::string self = (app / "MacOS" / "Brevane-app").string();
  const kit::EnvLookup none = [](const char*) {
    return std::optional<std::string>();
  };
  const kit::EnvLookup bin = [](const char* name) {
    return std::string(name) == "BREVANE_BIN"
               ? std::optional<std::string>("/opt/brevane")
               : std::nullopt;
  };

  // A helper that cannot run does not count.
  Touch(app / "Helpers" / "brevane", false);
  EXPECT_EQ(HelperPath(self, bin), "/opt/brevane");
  EXPECT_EQ(HelperPath(self, none), (base / "build" / "brevane").string());
  Touch(app / "Helpers" / "brevane", true);
  EXPECT_EQ(HelperPath(self, bin), (app / "Helpers" / "brevane").string());
  // A test program of the build tree runs the tree's engine.
  EXPECT_EQ(
      HelperPath((base / "build" / "app" / "model" / "model_test").string(),
                 none),
      (base / "build" / "brevane").string());
  fs::remove_all(base);
}

}  // namespace
}  // namespace brevane::model
