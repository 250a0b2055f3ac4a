/*
 * Loads, applies and rewrites the on-disk record that limits how often low-space warnings appear,
 * and words the warning text. LoadGate sets the path that RecordSent later writes to, so a gate
 * comes from LoadGate before anything is recorded. A load failure travels in the status beside the
 * gate, and ShouldWarn reads it as permission to warn.
 */
#include "tick/warn.h"

#include <sys/stat.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "agent/write_file.h"
#include "cli/json_parse.h"
#include "files/fd.h"
#include "files/own_file.h"
#include "files/temp_file.h"
#include "fmt/format.h"

namespace brevane::tick {

Status Gate::RecordSent(int severity, std::int64_t at) {
  const std::string text =
      fmt::format("{{\"LastSent\":{},\"Severity\":{}}}", at, severity);
  const std::string dir = files::DirName(path);
  // An existing directory is the normal case. Only the last path component is created, so a
  // missing parent still fails here.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return FailErrno(errno, "mkdir " + dir);
  }
  if (Status s = agent::WriteFileAtomic(path, text); !s) return s;
  LastSent = at;
  Severity = severity;
  return {};
}

LoadedGate LoadGate(const std::string& store_dir) {
  LoadedGate out;
  out.gate.path = store_dir + "/" + kGateName;
  struct stat st {};
  auto fd = files::OpenOwnFile(out.gate.path, &st);
  if (!fd) {
    // With no file the gate keeps its zeros and a good status, so a first severity of 2 exceeds 0
    // and warns.
    if (fd.error().sys_errno() != ENOENT)
      out.status = std::unexpected(fd.error());
    return out;
  }
  files::Fd held(*fd);
  // Bounds the allocation below; exactly 4096 bytes still pass.
  if (st.st_size > 4096) {
    out.status = Fail(out.gate.path + ": too large");
    return out;
  }
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  if (Status s = files::ReadAt(held.get(), text.data(), text.size(), 0); !s) {
    out.status = s;
    return out;
  }
  auto doc = cli::ParseJSON(text, 4);
  if (!doc || !doc->is_object()) {
    out.status =
        Fail(out.gate.path + ": " +
             (doc ? std::string("not an object") : doc.error().message()));
    return out;
  }
  // An absent key keeps its default of 0, while a key of another type fails the load.
  auto last = doc->find("LastSent");
  if (last != doc->end() && last->is_number_integer()) {
    out.gate.LastSent = last->get<std::int64_t>();
  } else if (last != doc->end()) {
    out.status = Fail(out.gate.path + ": LastSent: not an integer");
    return out;
  }
  auto sev = doc->find("Severity");
  if (sev != doc->end() && sev->is_number_integer()) {
    out.gate.Severity = sev->get<int>();
  } else if (sev != doc->end()) {
    out.status = Fail(out.gate.path + ": Severity: not an integer");
  }
  return out;
}

bool ShouldWarn(int severity, const LoadedGate& g, std::int64_t now) {
  // Tested before the gate, so even a failed load cannot bring a warning at severity 0 or 1.
  if (severity < 2) return false;
  // A send time ahead of now (the clock was ahead when it was written)
  // must not hold warnings back for that long.
  return !g.status || severity > g.gate.Severity || g.gate.LastSent > now ||
         now - g.gate.LastSent >= kRewarnAfter;
}

std::string NotificationBody(const std::string& window,
                             const std::string& culprit,
                             const forecast::Result& e) {
  std::string body = fmt::format("{:.1f} GB available; reserve {:.1f} GB.",
                                 static_cast<double>(e.Avail) / 1e9,
                                 static_cast<double>(e.Reserve) / 1e9);
  // Equality counts as below the reserve. This case goes first, so a time estimate is printed only
  // while the reserve still lies ahead.
  if (e.Reserve >= e.Avail) {
    body += " Disk space is below the safety reserve.";
  } else if (e.Filling) {
    body += fmt::format(
        " Reserve reached in about {:.1f} hours at the current rate.",
        std::chrono::duration<double, std::ratio<3600>>(e.ETAReserve).count());
  } else {
    body += " Available space has fallen sharply in the last 24 hours.";
  }
  if (!culprit.empty()) {
    body += " Biggest growth (" +
            (window.empty() ? std::string("24 h") : window) + "): " + culprit +
            ".";
  }
  return body;
}

}  // namespace brevane::tick
