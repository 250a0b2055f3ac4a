/*
 * Checks the path labels from the inside out: the junk test, the shortened tail and the
 * application name on their own, then human(), which combines them. Most checks are tables of
 * input and wanted text, with the input printed on failure. Folders are passed in or built from a
 * given lookup, so the XDG variables of the machine running the tests have no influence.
 */
#include "app/texts/place_name.h"

#include <gtest/gtest.h>

#include <map>

namespace brevane::kit::PlaceName {
namespace {

const std::string kHome = "/home/ann";
// The overload without a lookup gives the defaults below kHome. kHome has to be defined above, as
// globals of one source file are initialised in order.
const Folders kFolders = Folders::of(kHome);

std::optional<std::string> knowsSafari(const std::string& id) {
  if (id == "com.apple.Safari") return "Safari Browser";
  if (id == "com.example.app") return "Example";
  return std::nullopt;
}

// Cases sit on both sides of each threshold: eight against seven hexadecimal characters, four
// against three digits. The empty component is not junk.
TEST(PlaceName, Junk) {
  struct Case {
    std::string_view component;
    bool junk;
  } cases[] = {
      {"deadbeef", false},                      // hexadecimal but no digit
      {"3f2a9c1e", true},  {"3f2a9c1", false},  // seven characters
      {"2024", true},      {"123", false},     {"a1b2-c3d4-e5f6", true},
      {"Chrome", false},   {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(junk(c.component), c.junk) << c.component;
  }
}

// Covers the step from three components to four below the home, junk in the middle and at the end,
// and paths outside the home, which keep at most two components.
TEST(PlaceName, Tail) {
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {kHome, "~"},
      {kHome + "/", "~"},
      {kHome + "/a/b/c", "~/a/b/c"},
      {kHome + "/a/b/c/d", "\u2026/c/d"},
      {kHome + "/a/3f2a9c1e/b/2024/c", "~/a/b/c"},
      {kHome + "/Library/Caches/123456", "~/Library/Caches"},
      {"/usr/local/lib/x", "\u2026/lib/x"},
      {"/x", "\u2026/x"},
      {"/data/3f2a9c1e/x/2024", "\u2026/data/x"},
      {"/home/annex/a", "\u2026/annex/a"},  // not below the home
  };
  for (const Case& c : cases) EXPECT_EQ(tail(c.path, kHome), c.want) << c.path;
  // A home that names no folder is no home: /usr is not "~/usr".
  EXPECT_EQ(tail("/usr/x", "/"), "\u2026/usr/x");
  EXPECT_EQ(tail("/usr/x", ""), "\u2026/usr/x");
}

TEST(PlaceName, App) {
  EXPECT_EQ(app("com.apple.Safari", std::nullopt), "Safari");
  EXPECT_EQ(app("com.apple.Safari", std::nullopt, knowsSafari),
            "Safari Browser");
  // The identifier is looked up without "group.", which is how it matches the entry for
  // "com.example.app".
  EXPECT_EQ(app("group.com.example.app", std::nullopt, knowsSafari), "Example");
  EXPECT_EQ(app("ABCDE12345.com.example.app", std::nullopt, knowsSafari),
            "Example");
  EXPECT_EQ(app("ABCDE12345.com.example.app", std::nullopt), "App");
  // The lower-case prefix stays part of the identifier, so the lookup fails and the last part is
  // used.
  EXPECT_EQ(app("abcde12345.com.example.app", std::nullopt, knowsSafari),
            "App");  // no team identifier in front
  EXPECT_EQ(app("Google", "Chrome"), "Google Chrome");
  // A vendor's subfolder with a junk name is left out; below, "Acme" is no vendor, so its
  // subfolder is ignored.
  EXPECT_EQ(app("Google", "3f2a9c1e"), "Google");
  EXPECT_EQ(app("Acme", "Thing"), "Acme");
  EXPECT_EQ(app("group.thing", std::nullopt), "group.thing");
  EXPECT_EQ(app("org.example.émile", std::nullopt), "Émile");
}

// Near misses stand beside the known places: "go-buildx" falls through to the cache label and
// "cachet" to the tail. Library/Logs is not among the labelled Library folders, so it ends in the
// tail as well.
TEST(PlaceName, HumanOnTheLibraryAndKnownPlaces) {
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {kHome + "/Library/Caches/go-build/ab/cd", "Go build cache"},
      {kHome + "/Library/Caches/go-buildx", "go-buildx cache"},
      {kHome + "/go/pkg/mod", "Go module cache"},
      {"/Volumes/x/project/node_modules/lib", "npm packages"},
      {kHome + "/Library/Developer/Xcode/DerivedData/App-x",
       "Xcode build products"},
      {kHome + "/Library/Group Containers/HUAQ24HBR6.dev.orbstack/data",
       "OrbStack containers and VMs"},
      {kHome + "/.orbstack", "OrbStack containers and VMs"},
      {kHome + "/Library/Containers/com.docker.docker", "Docker data"},
      {kHome + "/.ollama/models", "Ollama models"},
      {kHome + "/.npm/_cacache", "npm cache"},
      {kHome + "/Library/pnpm/store/v3", "pnpm store"},
      {kHome + "/.local/share/pnpm/store/v3", "pnpm store"},
      {kHome + "/Library/Caches/Yarn/v6", "Yarn cache"},
      {kHome + "/.bun/install/cache", "Bun cache"},
      {kHome + "/.bun/install/cachet", "~/.bun/install/cachet"},
      {kHome + "/Library/Caches/com.apple.Safari", "Safari Browser cache"},
      {kHome + "/Library/Caches/com.example.notes/x", "Notes cache"},
      {kHome + "/Library/Group Containers/ABCDE12345.com.example.other",
       "Other shared data"},
      {kHome + "/Library/Containers/com.example.app/Data", "Example container"},
      {kHome + "/Library/Application Support/Google/Chrome",
       "Google Chrome data"},
      {kHome + "/Library/Application Support/Acme/Thing", "Acme data"},
      {kHome + "/Library/Caches/123456", "~/Library/Caches"},
      {kHome + "/Library/Logs/x", "~/Library/Logs/x"},
      {kHome + "/Library/Caches", "~/Library/Caches"},
      {kHome, "~"},
      {kHome + "/a/b/c/d", "\u2026/c/d"},
      {"/usr/local/lib/x", "\u2026/lib/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(human(c.path, kFolders, knowsSafari), c.want) << c.path;
  }
  // Without a lookup, the identifier's last part names the application.
  EXPECT_EQ(human(kHome + "/Library/Caches/com.apple.Safari", kFolders),
            "Safari cache");
}

// First the default XDG folders, then moved ones. "mozilla" in lower case is no vendor and stands
// alone, while "JetBrains" takes in the folder below it.
TEST(PlaceName, HumanOnTheXdgFolders) {
  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {kHome + "/.cache/go-build/ab", "Go build cache"},
      {kHome + "/.cache/yarn/v6", "Yarn cache"},
      {kHome + "/.cache/mozilla/firefox", "mozilla cache"},
      {kHome + "/.cache/JetBrains/IntelliJIdea2024.1",
       "JetBrains "
       "IntelliJIdea2024.1 "
       "cache"},
      {kHome + "/.cache/3f2a9c1e", "~/.cache"},
      {kHome + "/.cache", "~/.cache"},
      {kHome + "/.local/share/Steam/steamapps", "Steam data"},
      {kHome + "/.local/share/org.gnome.Maps", "Maps data"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(human(c.path, kFolders), c.want) << c.path;
  }
  // The folders the environment names, when absolute, replace the
  // defaults; relative ones are ignored.
  const std::map<std::string, std::string> vars{
      {"XDG_CACHE_HOME", "/var/cache/ann/"}, {"XDG_DATA_HOME", "share"}};
  // The cache value has a trailing slash, which must be trimmed, and the data value is relative,
  // which must leave the default in place.
  const Folders moved = Folders::of(kHome, [&](const char* name) {
    auto it = vars.find(name);
    return it == vars.end() ? std::nullopt
                            : std::optional<std::string>(it->second);
  });
  EXPECT_EQ(moved.cache, "/var/cache/ann");
  EXPECT_EQ(moved.data, kHome + "/.local/share");
  EXPECT_EQ(human("/var/cache/ann/go-build/x", moved), "Go build cache");
  EXPECT_EQ(human("/var/cache/ann/fontconfig", moved), "fontconfig cache");
  // Once the cache folder has moved, the default one is an ordinary folder and gets a tail.
  EXPECT_EQ(human(kHome + "/.cache/fontconfig", moved), "~/.cache/fontconfig");
  const Folders data = Folders::of(kHome, [](const char* name) {
    // Wrapping name in a string_view compares the text; comparing the char pointers would not.
    return std::string_view(name) == "XDG_DATA_HOME"
               ? std::optional<std::string>("/srv/ann/share")
               : std::nullopt;
  });
  EXPECT_EQ(human("/srv/ann/share/pnpm/store/v3", data), "pnpm store");
  // Only pnpm/store is a known place; its sibling is labelled by the folder directly below the
  // data folder.
  EXPECT_EQ(human("/srv/ann/share/pnpm/other", data), "pnpm data");
}

}  // namespace
}  // namespace brevane::kit::PlaceName
