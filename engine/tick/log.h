// The agent's log, <store>/agent.log: plain lines that begin with the
// local date and time ("2025/03/01 14:05:09 "). It is cut back to its last
// 1 MiB once it passes 4 MiB.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/time.h"
#include "errors/error.h"

namespace brevane::tick {

inline constexpr std::uint64_t kLogLimit = 4 << 20;
inline constexpr std::uint64_t kLogKeep = 1 << 20;
inline constexpr char kLogName[] = "agent.log";

// Writes one log line (the text without its prefix or newline).
using Logger = std::function<void(const std::string& text)>;

// "YYYY/MM/DD hh:mm:ss" in the local zone.
std::string LogStamp(cli::Time t);

// Lines on standard error, each with the stamp of the moment it is written.
Logger StderrLogger();

// When agent.log is larger than 4 MiB, replaces it by its last 1 MiB: the
// kept tail is written to a temporary file, synced and renamed over the
// log, so that a crash or a full disk leaves the old log whole rather
// than an empty or half-written one. A missing log is no error. When this
// process's standard output or error is the old log, they are moved to
// the new one, so the tick's own lines are not written to a file that is
// gone.
Status CapLog(const std::string& store_dir);

// Sends this process's standard output and error to agent.log (appending,
// created 0600): how the tick logs when the service manager runs it.
Status LogToFile(const std::string& store_dir);

}  // namespace brevane::tick
