/*
 * Converts the update feed between JSON text and structs. Decoding runs from DecodeAppcast through
 * DecodeEntry to the Text and Integer helpers, and an error ends it without a partial result.
 * Encoding walks the same structure back into ordered JSON, where the order of the assignments is
 * the order of the keys. message() stands apart from both and builds the bytes that a release
 * signature covers.
 */
#include "release/appcast.h"

#include <limits>

#include "cli/json_parse.h"

namespace brevane::kit {
namespace {

using nlohmann::json;

// Copies the value out only if it is a JSON string; otherwise out keeps what it had, and a null is
// refused like a missing key.
Status Text(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) {
    return Fail(std::string("entry key ") + key + " missing or not a text");
  }
  out = it->get<std::string>();
  return {};
}

Status Integer(const json& j, const char* key, std::int64_t& out) {
  auto it = j.find(key);
  if (it != j.end() && it->is_number_integer()) {
    // A non-negative number is held as unsigned 64-bit, so 9223372036854775808 would come out
    // negative from the signed get below. It has to be refused first.
    if (it->is_number_unsigned() &&
        it->get<std::uint64_t>() >
            static_cast<std::uint64_t>(
                std::numeric_limits<std::int64_t>::max())) {
      return Fail(std::string("entry key ") + key + " out of range");
    }
    out = it->get<std::int64_t>();
    return {};
  }
  return Fail(std::string("entry key ") + key + " missing or not an integer");
}

}  // namespace

// Signer and verifier must build identical bytes: a new field, another order or a trailing newline
// would invalidate signatures already made.
std::string AppcastEntry::message() const {
  return "brevane-update-v1\n" + bundleID + "\n" + version + "\n" +
         std::to_string(build) + "\n" + minMacOS + "\n" +
         std::to_string(length) + "\n" + sha256;
}

// The other fields keep their defaults, so the signature is empty and UpdateVerifier::verify
// refuses such an entry.
AppcastEntry AppcastEntry::staged(std::string bundleID, std::string version,
                                  std::int64_t build) {
  AppcastEntry e;
  e.bundleID = std::move(bundleID);
  e.version = std::move(version);
  e.build = build;
  return e;
}

Result<AppcastEntry> DecodeEntry(const json& j) {
  if (!j.is_object()) return Fail("entry is not an object");
  AppcastEntry e;
  // All ten reads run, in this order, before the loop starts; the loop then returns the first
  // error. An entry lacking both version and url is reported for version.
  for (auto s :
       {Text(j, "version", e.version), Integer(j, "build", e.build),
        Text(j, "bundle_id", e.bundleID), Text(j, "pub_date", e.pubDate),
        Text(j, "min_macos", e.minMacOS), Text(j, "url", e.url),
        Integer(j, "length", e.length), Text(j, "sha256", e.sha256),
        Text(j, "ed25519_sig", e.signature), Text(j, "notes_md", e.notesMD)}) {
    if (!s) return std::unexpected(s.error());
  }
  return e;
}

Result<Appcast> DecodeAppcast(std::string_view text) {
  Result<json> parsed = cli::ParseJSON(text);
  if (!parsed) return Fail("not JSON: " + parsed.error().message());
  const json& j = *parsed;
  if (!j.is_object()) return Fail("not an object");
  Appcast a;
  auto schema = j.find("schema");
  if (schema == j.end() || !schema->is_string()) return Fail("no schema");
  a.schema = schema->get<std::string>();
  // A null counts as absent and leaves latest unset.
  if (auto it = j.find("latest"); it != j.end() && !it->is_null()) {
    auto e = DecodeEntry(*it);
    if (!e) return std::unexpected(e.error());
    a.latest = std::move(*e);
  }
  if (auto it = j.find("history"); it != j.end() && !it->is_null()) {
    if (!it->is_array()) return Fail("history is not a list");
    // Set before the loop so that an empty list stays distinct from an absent one; EncodeAppcast
    // writes the first as [] and omits the second.
    a.history.emplace();
    for (const json& item : *it) {
      auto e = DecodeEntry(item);
      if (!e) return std::unexpected(e.error());
      a.history->push_back(std::move(*e));
    }
  }
  return a;
}

nlohmann::ordered_json EncodeEntry(const AppcastEntry& e) {
  nlohmann::ordered_json j;
  j["version"] = e.version;
  j["build"] = e.build;
  j["url"] = e.url;
  j["length"] = e.length;
  j["sha256"] = e.sha256;
  j["bundle_id"] = e.bundleID;
  j["pub_date"] = e.pubDate;
  j["min_macos"] = e.minMacOS;
  j["ed25519_sig"] = e.signature;
  j["notes_md"] = e.notesMD;
  return j;
}

nlohmann::ordered_json EncodeAppcast(const Appcast& a) {
  nlohmann::ordered_json j;
  j["schema"] = a.schema;
  if (a.latest) j["latest"] = EncodeEntry(*a.latest);
  if (a.history) {
    j["history"] = nlohmann::ordered_json::array();
    for (const AppcastEntry& e : *a.history) {
      j["history"].push_back(EncodeEntry(e));
    }
  }
  return j;
}

}  // namespace brevane::kit
