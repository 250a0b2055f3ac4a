/*
 * Decodes one line of engine output into a Response. DecodeResponse first tries
 * ReadWellFormedReply and, if that gives nothing, checks the nesting and has ReadReply go through
 * the line again to name the fault. Either way the line arrives as a finished node and a JSON
 * document of the rest, and the key table in Decode fills the other fields from that document.
 */
#include "app/client/response.h"

#include "app/client/reply_reader.h"
#include "app/client/well_formed_reply.h"
#include "cli/json_parse.h"

namespace brevane::kit {

// A missing at fails the whole record, but since growth_base is a lenient key of Response, that
// leaves only growthBase absent.
Status Decode(const Json& value, GrowthBaseInfo& out) {
  if (Status s = ExpectObject(value); !s) return s;
  return Fields(value)
      .required("at", out.at)
      .strict("fallback", out.fallback)
      .status();
}

Status Decode(const Json& value, Response& out) {
  if (Status s = ExpectObject(value); !s) return s;
  out = Response{};
  Fields f(value);
  f.lenient("id", out.id)
      .strict("ok", out.ok)
      .strict("error", out.error)
      .strict("event", out.event)
      .strict("node", out.node)
      .strict("truncated", out.truncated)
      .strict("volume", out.volume)
      .lenient("growth_base", out.growthBase)
      .strict("h", out.h)
      .strict("ancestors", out.ancestors)
      .strict("path", out.path)
      .strict("verdict", out.verdict)
      .lenient("forecast", out.forecast)
      .lenient("avail", out.avail)
      .lenient("capacity", out.capacity)
      .lenient("at", out.at)
      .lenient("unaccounted_raw", out.unaccountedRaw)
      .lenient("overcount", out.overcount)
      .lenient("never_scanned", out.neverScanned)
      .lenient("hint", out.hint)
      .lenient("culprits", out.culprits)
      .lenient("indexes", out.indexes)
      .lenient("scans", out.scans)
      .lenient("full_disk_access", out.fullDiskAccess)
      .lenient("full_disk_access_known", out.fullDiskAccessKnown)
      .lenient("privacy", out.privacy)
      .lenient("agent_full_disk_access", out.agentFullDiskAccess)
      .strict("root", out.root)
      .strict("started", out.started)
      .strict("index", out.index)
      .strict("dirs", out.dirs)
      .strict("entries", out.entries)
      .strict("bytes", out.bytes)
      .lenient("dirs_done", out.dirsDone)
      .lenient("entries_done", out.entriesDone)
      .lenient("estimated_total", out.estimatedTotal)
      .lenient("eta_seconds", out.etaSeconds)
      .lenient("rate", out.rate)
      .lenient("current_path", out.currentPath)
      .lenient("phase", out.phase)
      .lenient("mode", out.mode)
      .lenient("stderr", out.stderrText);
  if (Status s = f.status(); !s) return s;
  // The facts sit beside the verdict in the same object; only an explain
  // reply (one with a verdict) is read for them, and a failure there
  // costs the facts alone.
  if (out.verdict) {
    // Decoded into a local so that a failure cannot leave half-filled facts: with "naive":"1" the
    // verdict stays and explain is absent.
    ExplainFacts facts;
    if (Decode(value, facts)) out.explain = std::move(facts);
  }
  return {};
}

Result<Response> DecodeResponse(std::string_view line) {
  std::optional<ReplyParts> parts = ReadWellFormedReply(line, kMaxLineDepth);
  if (!parts) {
    // Something is wrong with the line: the thorough reader says what.
    if (cli::JSONDepth(line, kMaxLineDepth) > kMaxLineDepth) {
      return Fail("JSON nests deeper than " + std::to_string(kMaxLineDepth) +
                  " levels");
    }
    Result<ReplyParts> read = ReadReply(line);
    if (!read) return std::unexpected(read.error());
    // If the thorough reader accepts a line the first one gave up on, its parts are used just the
    // same.
    parts = std::move(*read);
  }
  Result<Response> response = DecodeAs<Response>(parts->rest);
  // Set after decoding, because Decode starts by clearing the record and the rest has no top-level
  // "node" to fill it from.
  if (response) response->node = std::move(parts->node);
  return response;
}

namespace Breadcrumbs {

// The last two fields of a crumb stay absent; one made here carries only its handle and label.
std::vector<Breadcrumb> from(
    const std::vector<std::pair<std::string, NodeName>>& ancestors) {
  std::vector<Breadcrumb> crumbs;
  crumbs.reserve(ancestors.size());
  for (const auto& [handle, name] : ancestors) {
    crumbs.push_back(
        Breadcrumb{handle, name.shortDisplay(), std::nullopt, std::nullopt});
  }
  return crumbs;
}

}  // namespace Breadcrumbs
}  // namespace brevane::kit
