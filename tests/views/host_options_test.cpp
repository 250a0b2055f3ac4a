/*
 * Checks the parser from both sides: one command line whose every setting must arrive, and a table
 * of command lines that must each be refused.
 */
#include "host_options.h"

#include <gtest/gtest.h>

namespace brevane::views {
namespace {

TEST(HostOptionsTest, ReadsAViewAndItsSettings) {
  // Mode, size and appearance differ from the defaults (flame, 960x600, dark), so an option that
  // was dropped would show.
  auto options = ParseHostOptions({"chart", "--root", "/tmp/x", "--mode",
                                   "rings", "--size", "1440x900",
                                   "--appearance", "light", "--shot", "a.png"});
  ASSERT_TRUE(options.has_value()) << options.error().message();
  EXPECT_EQ(options->view, "chart");
  EXPECT_EQ(options->root, "/tmp/x");
  EXPECT_EQ(options->mode, kit::Instrument::Mode::rings);
  EXPECT_EQ(options->width, 1440);
  EXPECT_EQ(options->height, 900);
  EXPECT_TRUE(options->light);
  EXPECT_EQ(options->shot, "a.png");
}

TEST(HostOptionsTest, RefusesWhatItCannotShow) {
  // Among the sizes, "960" has no 'x', "0x600" has no width and "99999x600" exceeds the limit of
  // 8192.
  const std::vector<std::vector<std::string>> bad = {
      {},
      {"chart", "--root"},
      {"chart", "--root", "/", "--disk"},
      {"chart", "--mode", "pie"},
      {"chart", "--size", "960"},
      {"chart", "--size", "0x600"},
      {"chart", "--size", "960x600x2"},
      {"chart", "--size", "99999x600"},
      {"chart", "--appearance", "blue"},
      {"chart", "--frobnicate"},
      {"chart", "window"},
  };
  for (const auto& args : bad) {
    std::string line;
    // Joined only to name the failing row in the message.
    for (const std::string& arg : args) line += arg + " ";
    EXPECT_FALSE(ParseHostOptions(args).has_value()) << line;
  }
}

}  // namespace
}  // namespace brevane::views
