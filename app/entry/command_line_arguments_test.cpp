/*
 * Runs the two command line checks over tables of argument lists, each paired with the exact
 * message or option name expected, or with nothing when the line is acceptable. It also holds the
 * two option tables to each other, so that an option needing values is always an accepted one.
 */
#include "app/entry/command_line_arguments.h"

#include <gtest/gtest.h>

namespace brevane::kit {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLineArgumentsTest, Unknown) {
  struct Case {
    Args args;
    std::optional<std::string> want;
  };
  // The near misses "--Root", "--root=" and "--" pin down that names match in full and by case,
  // while single-dash arguments pass untouched.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--nope"}, std::nullopt},  // the program path is never an option
      {{"Brevane", "--root", "/data", "--snapshot", "out.png"}, std::nullopt},
      {{"Brevane", "-h", "-NSDocumentRevisionsDebugMode", "YES"}, std::nullopt},
      {{"Brevane", "--root", "--nope", "--also"}, "--nope"},
      {{"Brevane", "--Root"}, "--Root"},
      {{"Brevane", "--root="}, "--root="},
      {{"Brevane", "--"}, "--"},
  };
  for (const Case& c : cases) {
    // The last argument labels a failure; back() must not be called on the empty list of the first
    // case.
    EXPECT_EQ(CommandLineArguments::unknown(c.args), c.want)
        << (c.args.empty() ? "" : c.args.back());
  }
  // An option that needs a value must be accepted in the first place.
  for (const auto& [flag, count] : CommandLineArguments::required()) {
    EXPECT_TRUE(CommandLineArguments::known().contains(flag)) << flag;
  }
}

TEST(CommandLineArgumentsTest, Missing) {
  struct Case {
    Args args;
    std::optional<std::string> want;
  };
  // Shared by two cases that must read the same: nothing follows the option, or another option
  // does.
  const std::string snapshot = "snapshot: FAIL, --snapshot needs an argument";
  // With "--snapshot a.png --snapshot" only the first occurrence counts, and a.png satisfies it. A
  // lone "-" after "--interact" is a value, as it does not begin with "--".
  const Case cases[] = {
      {{"Brevane"}, std::nullopt},
      {{"--snapshot"}, std::nullopt},  // the program path
      {{"Brevane", "--snapshot", "out.png"}, std::nullopt},
      {{"Brevane", "--snapshot"}, snapshot},
      {{"Brevane", "--snapshot", "--root", "/data"}, snapshot},
      {{"Brevane", "--snapshot", "a.png", "--snapshot"}, std::nullopt},
      {{"Brevane", "--history-frames", "3"},
       "history-frames: FAIL, --history-frames needs 2 arguments"},
      {{"Brevane", "--history-frames", "3", "--now"},
       "history-frames: FAIL, --history-frames needs 2 arguments"},
      {{"Brevane", "--history-frames", "3", "out"}, std::nullopt},
      // The table's order decides, not the command line's.
      {{"Brevane", "--trace-reload", "--iconset"},
       "iconset: FAIL, --iconset needs an argument"},
      {{"Brevane", "--interact", "-", "--trace-rings"},
       "trace-rings: FAIL, --trace-rings needs an argument"},
      // An empty name is no folder: not the current one, not the home.
      {{"Brevane", "--root", ""},
       "root: FAIL, --root needs an argument, not an empty one"},
      {{"Brevane", "--root"}, std::nullopt},
      {{"Brevane", "--root", "/data"}, std::nullopt},
      {{"Brevane", "--history-frames", "/r", ""},
       "history-frames: FAIL, --history-frames needs an argument, not an "
       "empty one"},
  };
  for (const Case& c : cases) {
    // Joins the arguments so that a failure names its whole command line, as many cases share
    // their last argument or expected text.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(CommandLineArguments::missing(c.args), c.want) << line;
  }
}

}  // namespace
}  // namespace brevane::kit
