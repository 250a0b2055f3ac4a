/*
 * Runs the write rules over a table of environments for release and development builds, naming the
 * row when one fails.
 */
#include "app/settings/settings_writes.h"

#include <gtest/gtest.h>

#include <map>

namespace brevane::kit {
namespace {

TEST(SettingsWritesTest, EnvironmentAndRelease) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    bool release;
    // `shared` is expected of both sharedDefaults and loginItem, which must agree. It is the
    // opposite of `test` in each row, while `allowed` departs from that for an absolute
    // BREVANE_HOME.
    bool test, allowed, shared;
  };
  // The rows pin the edges: BREVANE_DEV_REAL counts only as exactly "1", so "true" and "2" stay
  // test runs, and the other two switches count by being present, so an empty value turns even a
  // release into one.
  const std::vector<Case> cases = {
      {"release", {}, true, false, true, true},
      {"development", {}, false, true, false, false},
      {"development, scratch store",
       {{"BREVANE_HOME", "/tmp/scratch"}},
       false,
       true,
       true,
       false},
      {"development, relative store",
       {{"BREVANE_HOME", "scratch"}},
       false,
       true,
       false,
       false},
      {"development made real",
       {{"BREVANE_DEV_REAL", "1"}},
       false,
       false,
       true,
       true},
      {"dev real true",
       {{"BREVANE_DEV_REAL", "true"}},
       false,
       true,
       false,
       false},
      {"dev real 2", {{"BREVANE_DEV_REAL", "2"}}, false, true, false, false},
      {"release, empty no-install",
       {{"BREVANE_NO_INSTALL", ""}},
       true,
       true,
       false,
       false},
      {"release, empty test scope",
       {{"BREVANE_TEST_SCOPE", ""}},
       true,
       true,
       false,
       false},
      {"release test, scratch store",
       {{"BREVANE_TEST_SCOPE", "t"}, {"BREVANE_HOME", "/s"}},
       true,
       true,
       true,
       false},
  };
  for (const Case& c : cases) {
    const EnvLookup env = EnvOf(c.env);
    EXPECT_EQ(SettingsWrites::test(env, c.release), c.test) << c.name;
    EXPECT_EQ(SettingsWrites::allowed(env, c.release), c.allowed) << c.name;
    EXPECT_EQ(SettingsWrites::sharedDefaults(env, c.release), c.shared)
        << c.name;
    EXPECT_EQ(SettingsWrites::loginItem(env, c.release), c.shared) << c.name;
  }
}

}  // namespace
}  // namespace brevane::kit
