#include "recorder/unit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brevane::recorder {
namespace {

// The unit's lines other than its sections and blank lines, as systemd
// reads them: one setting per line.
std::vector<std::string> Settings(const std::string& unit) {
  std::vector<std::string> out;
  std::istringstream in(unit);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '[') out.push_back(line);
  }
  return out;
}

// The first line that starts with key.
std::string Setting(const std::vector<std::string>& lines,
                    const std::string& key) {
  for (const std::string& l : lines) {
    if (l.starts_with(key)) return l;
  }
  return "";
}

// Paths are one quoted word each: "$" is only doubled where systemd expands
// variables (ExecStart=, not Environment=), and a newline is an escape, so
// no path adds a line or a setting of its own.
TEST(Unit, PathsAreQuotedAsTheAgentsUnitsQuoteThem) {
  struct Case {
    std::string binary, home, exec, env;
  };
  const Case cases[] = {
      {"/opt/b$x/rec", "/home/u/$$store", "ExecStart=\"/opt/b$$x/rec\"",
       "Environment=\"BREVANE_HOME=/home/u/$$store\""},
      {"/opt/a\nb/rec", "/home/u/s\nUser=root",
       "ExecStart=\"/opt/a\\x0ab/rec\"",
       "Environment=\"BREVANE_HOME=/home/u/s\\x0aUser=root\""},
      {"/opt/%n/rec", "/home/u/100%\"", "ExecStart=\"/opt/%%n/rec\"",
       "Environment=\"BREVANE_HOME=/home/u/100%%\\\"\""},
  };
  for (const Case& c : cases) {
    for (bool system : {false, true}) {
      auto unit = UnitText(c.binary, system, c.home, "u");
      ASSERT_TRUE(unit) << c.home;
      const std::vector<std::string> lines = Settings(*unit);
      EXPECT_EQ(
          lines.size(),
          Settings(UnitText("/opt/rec", system, "/s", "u").value()).size())
          << *unit;
      EXPECT_EQ(Setting(lines, "ExecStart="), c.exec) << *unit;
      EXPECT_EQ(Setting(lines, "Environment="), c.env) << *unit;
    }
  }
}

TEST(Unit, RelativeStoreIsRefused) {
  auto unit = UnitText("/usr/bin/brevane-recorder", true, "store");
  ASSERT_FALSE(unit);
  EXPECT_EQ(unit.error().message(),
            "the store path must be absolute: \"store\"");
}

}  // namespace
}  // namespace brevane::recorder
