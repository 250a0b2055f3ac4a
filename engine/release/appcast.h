// The update feed's document, schema "brevane.appcast/1": the newest
// release (`latest`) and older ones (`history`, kept but never offered).
// Every key of an entry is required and must have its type; the entry's
// signed message binds what makes a release this release.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::kit {

struct AppcastEntry {
  std::string version;
  std::int64_t build = 0;
  std::string bundleID;
  std::string pubDate;
  std::string minMacOS;  // lowest OS version, dotted ("12", "24.04")
  std::string url;       // relative to the feed
  std::int64_t length = 0;
  std::string sha256;     // 64 lower-case hex digits
  std::string signature;  // base64 Ed25519 signature over message()
  std::string notesMD;

  // The seven lines a release signature covers, joined by "\n":
  // "brevane-update-v1", bundle id, version, build, minimum OS, length,
  // SHA-256; fields exactly as decoded.
  std::string message() const;

  // The entry standing for a staged copy known only by these three.
  static AppcastEntry staged(std::string bundleID, std::string version,
                             std::int64_t build);

  bool operator==(const AppcastEntry&) const = default;
};

struct Appcast {
  std::string schema;
  std::optional<AppcastEntry> latest;
  std::optional<std::vector<AppcastEntry>> history;
  bool operator==(const Appcast&) const = default;
};

inline constexpr char kAppcastSchema[] = "brevane.appcast/1";

// Decodes the document; the error says which key is missing or mistyped.
// The schema's value is not judged here.
Result<Appcast> DecodeAppcast(std::string_view json);
// Keys in the documented order: version, build, url, length, sha256,
// bundle_id, pub_date, min_macos, ed25519_sig, notes_md.
nlohmann::ordered_json EncodeEntry(const AppcastEntry& e);
nlohmann::ordered_json EncodeAppcast(const Appcast& a);
Result<AppcastEntry> DecodeEntry(const nlohmann::json& j);

}  // namespace brevane::kit
