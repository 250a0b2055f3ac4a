// Background watching as values: the agent's status as `agent status`
// prints it, whether to offer watching, and the settings row's line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::kit::BackgroundWatch {

struct Status {
  bool loaded = false;  // the service manager has the agent's job loaded
  // The newest free-space sample, seconds since 1970; none before the
  // first or when its time does not read.
  std::optional<double> lastTick;
  std::int64_t samples = 0;

  // The `agent status` text: lines of "Key: value" (the first colon
  // divides; the key verbatim, the value without spaces and tabs around
  // it; the last line of a key wins). "Loaded" (exactly "true" is on) and
  // "Samples" (a whole number that fits 64 bits, an optional sign) are
  // required; "Last tick" is an RFC 3339 time with a zone and no
  // fraction, anything else leaving it unknown. Other keys are ignored.
  static std::optional<Status> parse(std::string_view text);

  friend bool operator==(const Status&, const Status&) = default;
};

// Whether to offer watching: the agent is known to be off, the user has
// not answered the offer, and there is an engine to turn it on with.
bool showCard(const std::optional<Status>& status, bool answered,
              bool canInstall);

// The settings row's line at now (seconds since 1970): "Unknown", "Off",
// "On · last checked 5 min ago", ...
std::string line(const std::optional<Status>& status, double now);

}  // namespace brevane::kit::BackgroundWatch
