/*
 * Decodes one root's scan record and picks the latest run and the ETA table from it. The top-level
 * Decode reads into local wrappers and moves them into out only once all fields have succeeded, so
 * a failed decode leaves out as it was. Start times stay as text in the record and are parsed only
 * when latest() has to compare two runs.
 */
#include "app/records/scan_history.h"

#include "app/records/rfc3339.h"
#include "app/records/small_records.h"

namespace brevane::kit {
namespace {

// The package's Decode overloads stay found beside this file's own, here
// and in the files compiled after it in the same unity batch.
using kit::Decode;

// The ETA table: a null level is no estimate and is left out.
struct EtaTableDoc {
  ScanHistory::ETATable levels;
};

Status Decode(const Json& value, EtaTableDoc& out) {
  if (Status s = ExpectObject(value); !s) return s;
  for (const auto& [level, eta] : value.items()) {
    if (eta.is_null()) continue;
    ScanHistory::ETA item;
    // Wrapping with the level lets the error tell which entry of the table failed.
    if (Status s = Decode(eta, item); !s) return Fail(s.error().Wrap(level));
    out.levels.emplace(level, std::move(item));
  }
  return {};
}

// A mode that is null stays empty, so a root with no run of one kind still decodes.
template <class T>
Status DecodeByMode(const Json& value, ScanHistory::ByMode<T>& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .strict("full", out.full)
      .strict("incremental", out.incremental)
      .status();
}

// Gives a pair of modes a Decode overload that a field reader can call, whatever T is.
template <class T>
struct Modes {
  ScanHistory::ByMode<T> modes;
};
template <class T>
Status Decode(const Json& value, Modes<T>& out) {
  return DecodeByMode(value, out.modes);
}

// A start that does not parse counts as the earliest moment. The parser's own range begins later
// than that, so such a run loses to one with a readable start.
Time StartOf(const ScanHistory::Run& run) {
  return ParseRFC3339(run.start).value_or(Time::min());
}

}  // namespace

Status Decode(const Json& value, ScanHistory& out) {
  if (Status s = ExpectObject(value); !s) return s;
  NameText root;
  Modes<ScanHistory::Run> last;
  Modes<ScanHistory::Typical> typical;
  Modes<EtaTableDoc> eta;
  Status s = Fields(value)
                 .required("root", root)
                 .required("last", last)
                 .required("typical", typical)
                 .required("eta", eta)
                 .status();
  if (!s) return s;
  out.root = std::move(root.text);
  out.last = std::move(last.modes);
  out.typical = std::move(typical.modes);
  // Cleared first because the lines below assign only the modes present; a table from an earlier
  // decode into out would otherwise remain.
  out.eta = {};
  if (eta.modes.full) out.eta.full = std::move(eta.modes.full->levels);
  if (eta.modes.incremental) {
    out.eta.incremental = std::move(eta.modes.incremental->levels);
  }
  return {};
}

Status Decode(const Json& value, ScanHistory::Run& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("mode", out.mode)
      .strict("started_by", out.startedBy)
      .strict("throttle", out.throttle)
      .required("start", out.start)
      .required("duration_s", out.durationS)
      .required("duration_h", out.durationH)
      .required("outcome", out.outcome)
      .strict("timed_out_dirs", out.timedOutDirs)
      .status();
}

Status Decode(const Json& value, ScanHistory::Typical& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("duration_s", out.durationS)
      .required("duration_h", out.durationH)
      .required("runs", out.runs)
      .status();
}

Status Decode(const Json& value, ScanHistory::ETA& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("seconds", out.seconds)
      .required("text", out.text)
      .required("source", out.source)
      .strict("runs", out.runs)
      .status();
}

std::optional<ScanHistory::Run> ScanHistory::latest() const {
  if (!last.incremental) return last.full;
  if (!last.full) return last.incremental;
  // Moments are compared, not texts: 11:00 at +02:00 is 09:00 UTC and so older than 10:00Z. The
  // strict comparison leaves a tie to the full run.
  if (StartOf(*last.incremental) > StartOf(*last.full)) {
    return last.incremental;
  }
  return last.full;
}

std::optional<ScanHistory::ETATable> ScanHistory::etaFor(
    bool incremental) const {
  // Presence decides, not content: an incremental table with no levels is still returned. When
  // both tables are absent the result is empty.
  if (incremental && eta.incremental) return eta.incremental;
  return eta.full;
}

}  // namespace brevane::kit
