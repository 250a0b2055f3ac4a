// The tools a benchmark times: the engine's own scan in its two listing
// modes and the disk-usage tools of this system that are installed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/records.h"
#include "errors/error.h"

namespace brevane::bench {

// The peers a conclusive verdict needs.
inline constexpr std::array<std::string_view, 3> kRequiredPeers{"du", "gdu",
                                                                "ncdu"};
bool IsRequiredPeer(std::string_view name);

struct ToolList {
  std::vector<Tool> Tools;
  std::vector<bench::Skipped> Skipped;
};

// The engine's two entries ("brevane", "brevane-readdir"; self is its
// executable), then the peers in this order, each found in PATH or
// skipped as "not installed": du, gdu (see FindGdu), ncdu (required);
// duc (a fresh database each run), bfs, dust, pdu, diskus (optional).
// "mole" is always skipped: it has no batch mode.
ToolList DefaultTools(const std::string& self, std::uint64_t expect);

// The "files" of the "tree" object in the engine's scan output (0 when it
// is missing); none when the output is not a JSON object.
std::optional<std::uint64_t> ScanFiles(std::string_view out);

// Checks the engine's scan output: JSON with a "tree" object holding
// "files", equal to expect unless expect is 0.
Validator EngineValidator(std::uint64_t expect);

// The first line of "<program> --version" (standard output and error
// together), trimmed; "unknown" when it fails.
std::string Version(const std::string& program);

// The gdu to run: "gdu-go", then "gdu" in PATH, taking the first whose
// version reads "Version: [v]N."; GNU du installed under the name and
// other versions are passed over with the reason. The program's path, or
// the reason why none fits.
struct GduChoice {
  std::string Path;  // empty when none fits
  std::string Version;
  std::string Reason;
};
GduChoice FindGdu();

}  // namespace brevane::bench
