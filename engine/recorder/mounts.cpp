/*
 * Turns the kernel's mount table into a set of plain paths. MountPoints reads the text,
 * ParseMountPoints cuts the fifth field out of each line, and Unescape decodes it last, because a
 * decoded path may itself hold the spaces that separate fields.
 */
#include "recorder/mounts.h"

#include "files/temp_file.h"

namespace brevane::recorder {
namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string Unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // A first digit of at most 3 keeps the value within a byte. \040 gives 0*64 + 4*8 + 0 = 32, a
    // space; a backslash without three such digits is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() + 0 && s.size() - i >= 4 &&
        s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 +
                               (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::set<std::string> ParseMountPoints(std::string_view text) {
  std::set<std::string> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text =
        nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    // id parent major:minor root mountpoint ...
    for (int field = 0; field < 4 && !line.empty(); ++field) {
      const std::size_t sp = line.find(' ');
      line = sp == std::string_view::npos ? std::string_view{}
                                          : line.substr(sp + 1);
    }
    const std::string_view point = line.substr(0, line.find(' '));
    // A line with fewer than five fields leaves point empty and is skipped. Mounts stacked on one
    // path become one entry.
    if (!point.empty() && point[0] == '/') out.insert(Unescape(point));
  }
  return out;
}

std::set<std::string> MountPoints() {
  auto text = files::ReadFile("/proc/self/mountinfo");
  if (!text) return {};
  return ParseMountPoints(*text);
}

}  // namespace brevane::recorder
