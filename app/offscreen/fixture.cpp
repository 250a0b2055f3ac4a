/*
 * Turns a fixture document into a Fixture, either from text or from a file that is read whole and
 * handed to decode. Decoding tries the well-formed reader first and falls back to the thorough
 * one, whose error is the one reported. Both yield the node apart from the remaining keys, which
 * are then read by name. The size and tree limits of the off-screen checks are not applied here.
 */
#include "app/offscreen/fixture.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "app/client/reply_reader.h"
#include "app/client/response.h"
#include "app/client/well_formed_reply.h"
#include "app/records/decode.h"
#include "cli/json_parse.h"

namespace brevane::ui {

Result<Fixture> Fixture::decode(std::string_view text) {
  std::optional<kit::ReplyParts> parts =
      kit::ReadWellFormedReply(text, kit::kMaxLineDepth);
  if (!parts) {
    // The thorough reader recurses: refuse deep nesting before it runs.
    if (cli::JSONDepth(text, kit::kMaxLineDepth) > kit::kMaxLineDepth) {
      return Fail("JSON nests deeper than " +
                  std::to_string(kit::kMaxLineDepth) + " levels");
    }
    Result<kit::ReplyParts> read = kit::ReadReply(text);
    if (!read) return std::unexpected(read.error());
    parts = std::move(*read);
  }
  // Tested before the other keys, so a document without node and root reports the node.
  if (!parts->node) return Fail("node: missing");
  Fixture fixture;
  fixture.node = std::move(*parts->node);
  kit::Fields fields(parts->rest);
  fields.required("root", fixture.root)
      .required("avail", fixture.avail)
      .required("capacity", fixture.capacity)
      .strict("forecast", fixture.forecast)
      .strict("culprits", fixture.culprits)
      .strict("disk_capacity", fixture.diskCapacity)
      .strict("at", fixture.at)
      .strict("never_scanned", fixture.neverScanned);
  if (Status ok = fields.status(); !ok) return std::unexpected(ok.error());
  return fixture;
}

Result<Fixture> Fixture::read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Fail("cannot read " + path + ": " + std::strerror(errno));
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad())
    return Fail("cannot read " + path + ": " + std::strerror(errno));
  return decode(text.str());
}

}  // namespace brevane::ui
