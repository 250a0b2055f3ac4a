/*
 * Builds the text of a systemd unit by appending to one string in section order and returns it
 * without writing it anywhere. A relative store path fails before any text is built.
 */
#include "recorder/unit.h"

#include "agent/systemd.h"
#include "cli/quote.h"

namespace brevane::recorder {

Result<std::string> UnitText(const std::string& binary, bool system,
                             const std::string& home, const std::string& user) {
  // BREVANE_HOME is refused relative when the recorder starts; a unit that
  // names one would only fail at each restart.
  if (!home.empty() && home[0] != '/') {
    return Fail("the store path must be absolute: " + cli::Quote(home));
  }
  std::string out =
      "[Unit]\n"
      "Description=Brevane event recorder (history for incremental rescans)\n"
      "\n"
      "[Service]\n"
      "Type=simple\n"
      "ExecStart=" +
      agent::UnitWord(binary, true) + "\n";
  if (!home.empty()) {
    out +=
        "Environment=" + agent::UnitWord("BREVANE_HOME=" + home, false) + "\n";
  }
  out +=
      "Restart=on-failure\n"
      "RestartSec=5\n"
      "Nice=10\n"
      "IOSchedulingClass=idle\n";
  if (system) {
    if (!user.empty()) {
      out += "User=" + user + "\n";
      // An ordinary account named by User= starts without root's capabilities, so the ambient set
      // hands it these two.
      out += "AmbientCapabilities=CAP_SYS_ADMIN CAP_DAC_READ_SEARCH\n";
    }
    // Applies to root as well: the bounding set caps what the service can hold, here at these two.
    out += "CapabilityBoundingSet=CAP_SYS_ADMIN CAP_DAC_READ_SEARCH\n";
  }
  out += "\n[Install]\n";
  out += system ? "WantedBy=multi-user.target\n" : "WantedBy=default.target\n";
  return out;
}

}  // namespace brevane::recorder
