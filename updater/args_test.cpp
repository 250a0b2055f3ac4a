/*
 * Runs a table of argument lists through ParseArgs and compares each outcome whole, either the
 * Args or the exact error text. The rows cover the accepted forms, the pid's spelling and limits,
 * and wrong argument counts.
 */
#include "updater/args.h"

#include <gtest/gtest.h>

namespace brevane::updater {
namespace {

TEST(ParseArgs, ReadsTheThreeForms) {
  using V = std::vector<std::string>;
  struct Case {
    V args;
    // A row's {} here gives an empty optional, not a default Args, and so marks the row as one
    // that must fail with error.
    std::optional<Args> want;
    const char* error;
  };
  // After a leading "--no-relaunch" three words remain, so the count passes and "--check" is read
  // as the pid; with the flag last, four words are counted and the usage line comes first.
  const Case cases[] = {
      {{"--check", "/A/B.app", "/A/.Brevane.app.new"},
       Args{Mode::Check, 0, "/A/B.app", "/A/.Brevane.app.new", true},
       nullptr},
      {{"--check-place", "/A/B.app", "/A/N"},
       Args{Mode::CheckPlace, 0, "/A/B.app", "/A/N", true},
       nullptr},
      {{"2", "/d", "/n"}, Args{Mode::Install, 2, "/d", "/n", true}, nullptr},
      {{"+77", "/d", "/n"}, Args{Mode::Install, 77, "/d", "/n", true}, nullptr},
      {{"--no-relaunch", "123", "/d", "/n"},
       Args{Mode::Install, 123, "/d", "/n", false},
       nullptr},
      {{"--check", "/d"}, {}, "usage: brevane-updater --check DEST NEW"},
      {{"--check", "/d", "/n", "/x"},
       {},
       "usage: brevane-updater --check DEST NEW"},
      {{"--check-place"}, {}, "usage: brevane-updater --check-place DEST NEW"},
      {{"--no-relaunch", "--check", "/d", "/n"}, {}, "bad pid \"--check\""},
      {{"0", "/d", "/n"}, {}, "bad pid \"0\""},
      {{"1", "/d", "/n"}, {}, "bad pid \"1\""},
      {{"-5", "/d", "/n"}, {}, "bad pid \"-5\""},
      {{"12a", "/d", "/n"}, {}, "bad pid \"12a\""},
      {{"0x10", "/d", "/n"}, {}, "bad pid \"0x10\""},
      {{"99999999999", "/d", "/n"}, {}, "bad pid \"99999999999\""},
      {{"", "/d", "/n"}, {}, "bad pid \"\""},
      {{}, {}, "usage: brevane-updater [--no-relaunch] PID DEST NEW"},
      {{"2", "/d"}, {}, "usage: brevane-updater [--no-relaunch] PID DEST NEW"},
      {{"--no-relaunch", "2", "/d"},
       {},
       "usage: brevane-updater [--no-relaunch] PID DEST NEW"},
      {{"2", "/d", "/n", "--no-relaunch"},
       {},
       "usage: brevane-updater [--no-relaunch] PID DEST NEW"},
  };
  for (const Case& c : cases) {
    auto got = ParseArgs(c.args);
    if (c.want) {
      // ASSERT leaves the test before *got is read without a value, so the rows after a failed one
      // do not run.
      ASSERT_TRUE(got) << got.error().message();
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().message(), c.error);
    }
  }
}

}  // namespace
}  // namespace brevane::updater
