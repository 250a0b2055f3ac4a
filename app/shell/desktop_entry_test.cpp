/*
 * Checks the entry's text for executable paths that stress its quoting, its icon line and its
 * encoding rule. It goes through DesktopEntryText, so both escaping layers are tested together, as
 * they end up in the file.
 */
#include "app/shell/desktop_entry.h"

#include <gtest/gtest.h>

namespace brevane::ui {
namespace {

TEST(DesktopEntryTest, ExecArgumentsAreQuoted) {
  // A quote in the path gets one backslash from the Exec quoting, which the value escaping
  // doubles, so a"b is written as a\\"b. A backslash grows to four: two from the first layer, each
  // doubled by the second.
  const struct {
    const char* path;
    const char* exec;  // the Exec value as written in the file
  } cases[] = {
      {"/opt/Brevane.app/Contents/MacOS/Brevane",
       "/opt/Brevane.app/Contents/MacOS/Brevane"},
      {"/opt/My Apps/Brevane", "\"/opt/My Apps/Brevane\""},
      {"/opt/a\"b/Brevane", "\"/opt/a\\\\\"b/Brevane\""},
      {"/opt/a'b/Brevane", "\"/opt/a'b/Brevane\""},
      {"/opt/a\\b/Brevane", "\"/opt/a\\\\\\\\b/Brevane\""},
      {"/opt/$HOME/Brevane", "\"/opt/\\\\$HOME/Brevane\""},
      {"/opt/a`b`/Brevane", "\"/opt/a\\\\`b\\\\`/Brevane\""},
      {"/opt/100%/Brevane", "/opt/100%%/Brevane"},
      {"/opt/50% off/%f", "\"/opt/50%% off/%%f\""},
      {"/opt/a\nb/Brevane", "\"/opt/a\\nb/Brevane\""},
  };
  for (const auto& c : cases) {
    Result<std::string> text = DesktopEntryText(c.path);
    ASSERT_TRUE(text) << c.path;
    // The newlines on both sides pin the whole line, so a longer value or a key merely ending in
    // Exec would not match.
    EXPECT_NE(text->find(std::string("\nExec=") + c.exec + "\n"),
              std::string::npos)
        << c.path << "\n"
        << *text;
  }
}

TEST(DesktopEntryTest, InsideABundleItNamesTheBundlesIconByPath) {
  // The tab case shows that the icon's path gets the value escaping alone, without Exec quotes.
  const struct {
    const char* executable;
    const char* icon;  // none: no Icon line
  } cases[] = {
      {"/opt/Brevane.app/Contents/MacOS/Brevane",
       "/opt/Brevane.app/Contents/Resources/icons/hicolor/256x256/apps/"
       "app.brevane.Brevane.png"},
      {"/opt/My\tApps/Brevane.app/Contents/MacOS/Brevane",
       "/opt/My\\tApps/Brevane.app/Contents/Resources/icons/hicolor/256x256/"
       "apps/app.brevane.Brevane.png"},
      {"/work/build/Brevane", nullptr},
  };
  for (const auto& c : cases) {
    Result<std::string> text = DesktopEntryText(c.executable);
    ASSERT_TRUE(text) << c.executable;
    if (c.icon) {
      EXPECT_NE(text->find(std::string("\nIcon=") + c.icon + "\n"),
                std::string::npos)
          << *text;
    } else {
      EXPECT_EQ(text->find("Icon="), std::string::npos) << *text;
    }
  }
}

TEST(DesktopEntryTest, APathThatIsNotUTF8IsRefused) {
  EXPECT_FALSE(DesktopEntryText("/opt/caf\xE9/Brevane"));
}

}  // namespace
}  // namespace brevane::ui
