// Rescans as child scans: the `rescan` op starts the engine's own `scan`
// command as a child process and answers at once; a relay thread per
// rescan turns the child's progress lines into `progress` events and ends
// with one `indexed`, `scan_failed` or `scan_cancelled` event. Running the
// scan in its own process keeps the server answering while it walks, and a
// scan that is stopped leaves the previous index in force.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "serve/server.h"

namespace brevane::serve {

// After SIGTERM, how long a child may take to end before it is killed;
// also how long its pipes may stay open after it ended.
inline constexpr std::chrono::seconds kStopGrace{2};
// Standard-error lines kept for a scan_failed event, and the longest
// line read as one.
inline constexpr std::size_t kKeptLines = 10;
inline constexpr std::size_t kMaxErrLine = 64 << 10;

// The child's arguments after the program: scan --progress --json
// --depth 0 --throttle T [--allow-protected DIR]... [--incremental] ROOT.
std::vector<std::string> rescanArgs(int throttle,
                                    const std::vector<std::string>& allow,
                                    bool incremental, const std::string& root);

// Splits a child's standard error into lines of at most kMaxErrLine
// bytes; a longer line is cut there and the rest of it skipped, so the
// pipe is always drained and memory stays bounded.
class ErrLines {
 public:
  // Feeds bytes; calls line(text) for each complete line.
  template <class F>
  void Feed(std::string_view bytes, F&& line) {
    while (!bytes.empty()) {
      const std::size_t nl = bytes.find('\n');
      const std::string_view part = bytes.substr(0, nl);
      if (!skipping_) {
        const std::size_t room = kMaxErrLine - buf_.size();
        buf_.append(part.substr(0, room));
        if (part.size() > room) skipping_ = true;
      }
      if (nl == std::string_view::npos) return;
      line(std::string_view(buf_));
      buf_.clear();
      skipping_ = false;
      bytes.remove_prefix(nl + 1);
    }
  }
  // The unfinished last line, if any, as a line.
  template <class F>
  void Finish(F&& line) {
    if (!buf_.empty()) line(std::string_view(buf_));
    buf_.clear();
    skipping_ = false;
  }

 private:
  std::string buf_;
  bool skipping_ = false;
};

// The last kKeptLines lines that were not progress events.
class KeptLines {
 public:
  void Add(std::string_view line) {
    lines_.emplace_back(line);
    if (lines_.size() > kKeptLines) lines_.pop_front();
  }
  std::string Joined() const;

 private:
  std::deque<std::string> lines_;
};

}  // namespace brevane::serve
