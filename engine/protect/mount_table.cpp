#include "protect/mount_table.h"

#include <sys/sysmacros.h>

#include <charconv>

#include "files/temp_file.h"

namespace brevane::protect {
namespace {

// Undoes the kernel's octal escapes (\040 space, \011 tab, \012 newline,
// \134 backslash) of paths in mountinfo.
std::string Unescape(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      auto octal = [](char c) { return c >= '0' && c <= '7'; };
      if (octal(field[i + 1]) && octal(field[i + 2]) && octal(field[i + 3])) {
        out += static_cast<char>(((field[i + 1] - '0') << 6) |
                                 ((field[i + 2] - '0') << 3) |
                                 (field[i + 3] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t j = line.find(' ', i);
    if (j == std::string_view::npos) j = line.size();
    if (j > i) out.push_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

bool ParseDev(std::string_view text, dev_t& dev) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return false;
  unsigned major = 0, minor = 0;
  auto a = std::from_chars(text.data(), text.data() + colon, major);
  auto b = std::from_chars(text.data() + colon + 1, text.data() + text.size(),
                           minor);
  if (a.ec != std::errc() || a.ptr != text.data() + colon ||
      b.ec != std::errc() || b.ptr != text.data() + text.size()) {
    return false;
  }
  dev = makedev(major, minor);
  return true;
}

}  // namespace

std::vector<Mount> ParseMountInfo(std::string_view text) {
  std::vector<Mount> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::vector<std::string_view> f = Fields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options ...
    if (f.size() < 5) continue;
    Mount m;
    if (!ParseDev(f[2], m.dev)) continue;
    m.root = Unescape(f[3]);
    m.mount_point = Unescape(f[4]);
    if (m.root.empty() || m.root.front() != '/' || m.mount_point.empty() ||
        m.mount_point.front() != '/') {
      continue;
    }
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<Mount> ReadMountTable() {
  auto text = files::ReadFile("/proc/self/mountinfo");
  if (!text) return {};
  return ParseMountInfo(*text);
}

}  // namespace brevane::protect
