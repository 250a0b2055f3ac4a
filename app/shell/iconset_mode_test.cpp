// The app's --iconset mode, as a build script runs it: the ten files of
// the icon set, each at its size; a folder that cannot be made is one line
// on standard error and status 1.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "app/entry/test_support.h"
#include "app/ui/pig/app_icon.h"
#include "files/temp_dir_for_test.h"
#include "proc/runner.h"

namespace brevane::ui {
namespace {

Result<proc::RunResult> RunIconSet(const std::string& dir) {
  proc::RunSpec spec;
  spec.argv = {BREVANE_APP, "--iconset", dir};
  spec.env = testing::EnvWithout({"DISPLAY", "WAYLAND_DISPLAY"}, {});
  spec.limit = std::chrono::seconds(60);
  return proc::Run(spec);
}

TEST(IconSetModeTest, WritesTheIconSetOrSaysWhyNot) {
  files::testing::TempDir tmp;
  const std::string dir = tmp.path() + "/a/Brevane.iconset";
  Result<proc::RunResult> r = RunIconSet(dir);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_TRUE(r->exited);
  EXPECT_EQ(r->code, 0) << r->err;
  EXPECT_EQ(r->out, "");
  for (const AppIcon::File& file : AppIcon::files) {
    const QImage image(
        QString::fromStdString(dir + "/" + std::string(file.name)));
    EXPECT_EQ(image.size(), QSize(file.pixels, file.pixels)) << file.name;
  }

  files::testing::WriteText(tmp.path() + "/file", "x");
  r = RunIconSet(tmp.path() + "/file/icons");
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->code, 1);
  EXPECT_TRUE(r->err.starts_with("brevane: ")) << r->err;
  EXPECT_EQ(r->err.find('\n'), r->err.size() - 1) << r->err;
}

}  // namespace
}  // namespace brevane::ui
