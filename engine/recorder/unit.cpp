#include "recorder/unit.h"

namespace brevane::recorder {
namespace {

// systemd's quoting of a word: inside double quotes, with backslash, quote,
// percent and dollar escaped.
std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%') {
      out += "%%";
      continue;
    }
    if (c == '$') {
      out += "$$";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string UnitText(const std::string& binary, bool system,
                     const std::string& home, const std::string& user) {
  std::string out =
      "[Unit]\n"
      "Description=Brevane event recorder (history for incremental rescans)\n"
      "\n"
      "[Service]\n"
      "Type=simple\n"
      "ExecStart=" +
      Quote(binary) + "\n";
  if (system && !home.empty()) {
    out += "Environment=" + Quote("BREVANE_HOME=" + home) + "\n";
  }
  out +=
      "Restart=on-failure\n"
      "RestartSec=5\n"
      "Nice=10\n"
      "IOSchedulingClass=idle\n";
  if (system) {
    if (!user.empty()) {
      out += "User=" + user + "\n";
      out += "AmbientCapabilities=CAP_SYS_ADMIN CAP_DAC_READ_SEARCH\n";
    }
    out += "CapabilityBoundingSet=CAP_SYS_ADMIN CAP_DAC_READ_SEARCH\n";
  }
  out += "\n[Install]\n";
  out += system ? "WantedBy=multi-user.target\n" : "WantedBy=default.target\n";
  return out;
}

}  // namespace brevane::recorder
