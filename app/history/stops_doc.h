// The `stops` reply: the moments for which the engine can draw a past tree
// of a root (or of the whole disk), and daily free-space totals before the
// oldest of them. Decoded from the reply's own line (`raw`), strictly: a
// value of the wrong type under any key it names, optional ones included,
// fails the whole document. `bar` turns it into one time-ordered list of
// stops for the time bar (app/history/history_bar.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/records/decode.h"
#include "app/records/rfc3339.h"
#include "errors/error.h"

namespace brevane::kit {

struct Response;

// One point of the time bar.
struct HistoryStop {
  Time at;
  bool tree = false;  // a past tree can be shown for this moment
  bool now = false;   // the moment of the current tree
  // The engine's own text of the moment, sent back unchanged as the `at`
  // of a tree request; none for daily totals.
  std::optional<std::string> raw;
  friend bool operator==(const HistoryStop&, const HistoryStop&) = default;
};

struct StopsDoc {
  struct Stop {
    std::string at;  // RFC 3339
    std::optional<bool> tree;
    std::optional<bool> now;
  };
  struct Total {
    std::string at;  // RFC 3339
    std::optional<std::uint64_t> used;
    std::optional<std::uint64_t> free;
  };

  std::vector<Stop> stops;
  std::optional<std::vector<Total>> totals;
  // Past trees leave out folders below this many bytes.
  std::optional<std::uint64_t> floor;
  std::optional<std::uint64_t> historyBytes;
  std::optional<std::uint64_t> historyBudget;

  // The request arguments for one root, or for the whole disk.
  static Json request(std::string_view root);
  static Json requestDisk();

  // The document of a reply line. Errors: the JSON reader's message or the
  // first key that failed.
  static Result<StopsDoc> decode(std::string_view raw);
  // The document of a reply that succeeded; none when the reply says it
  // failed, carries no line, or the line does not decode.
  static std::optional<StopsDoc> of(const Response& reply);

  // Totals and stops in time order; a total and a stop at the same time
  // keep the total first. Entries whose time does not parse are left out.
  std::vector<HistoryStop> bar() const;
  // The earliest time among `stops` (totals not counted).
  std::optional<Time> oldest() const;
};

Status Decode(const Json& value, StopsDoc& out);
Status Decode(const Json& value, StopsDoc::Stop& out);
Status Decode(const Json& value, StopsDoc::Total& out);

}  // namespace brevane::kit
