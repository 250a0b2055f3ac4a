/*
 * Checks the key chosen for each environment and build, then a state's way through a defaults file
 * and back, with inputs that decode accepts or turns down.
 */
#include "app/settings/window_state.h"

#include <gtest/gtest.h>

#include <map>

#include "files/temp_dir_for_test.h"

namespace brevane::kit {
namespace {

TEST(WindowStateTest, KeyScopes) {
  struct Case {
    std::map<std::string, std::string> env;
    bool release;
    std::string key;
  };
  // In "run 7/é\r\nx" the space, the slash, the "é" and the CR LF pair each give one "_", hence
  // "run_7___x". An empty test scope counts as unset, so the release flag decides.
  const std::vector<Case> cases = {
      {{}, true, "app.brevane.window-state"},
      {{}, false, "app.brevane.dev.window-state"},
      {{{"BREVANE_DEV_REAL", "1"}}, false, "app.brevane.window-state"},
      {{{"BREVANE_TEST_SCOPE", "run 7/é\r\nx"}},
       true,
       "app.brevane.run_7___x.window-state"},
      {{{"BREVANE_TEST_SCOPE", ".."}}, true, "app.brevane._...window-state"},
      {{{"BREVANE_TEST_SCOPE", ""}}, true, "app.brevane.window-state"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowState::key(WindowState::scope(EnvOf(c.env), c.release)),
              c.key);
  }
}

TEST(WindowStateTest, SavedAsDataAndRestored) {
  files::testing::TempDir dir;
  UserDefaults defaults(dir.path() + "/defaults.json");
  EXPECT_EQ(WindowState::restore(defaults, "t"), std::nullopt);
  const WindowState state{"/r", "rings", "/r/a"};
  ASSERT_TRUE(state.save(defaults, "t"));
  EXPECT_EQ(state.encode(),
            R"({"root":"/r","mode":"rings","focusPath":"/r/a"})");
  // A second store on the same path shows that the state reached the file.
  EXPECT_EQ(
      WindowState::restore(UserDefaults(dir.path() + "/defaults.json"), "t"),
      state);
  // The mode "x" passes: decode asks for a string and does not check it against the known modes.
  EXPECT_EQ(WindowState::decode(R"({"root":"/r","mode":"x","focusPath":null})"),
            (WindowState{"/r", "x", std::nullopt}));
  EXPECT_EQ(WindowState::decode(R"({"root":"/r"})"), std::nullopt);
  // A text value under the key is not the state.
  ASSERT_TRUE(defaults.setText(WindowState::key("t"), state.encode()));
  EXPECT_EQ(WindowState::restore(defaults, "t"), std::nullopt);
}

}  // namespace
}  // namespace brevane::kit
