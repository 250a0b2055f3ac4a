// config.json as a generic JSON object, for the writers: each changes its
// own keys and must keep every other key, known to it or not.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "errors/error.h"

namespace brevane::agent {

// Settings files are a few hundred bytes; anything larger than this is not
// one and is refused instead of read.
inline constexpr std::uint64_t kMaxConfigObjectBytes = 16u << 20;
// Arrays and objects nested deeper than this are refused: writing such a
// document back out would recurse once per level.
inline constexpr int kMaxConfigDepth = 128;

// The object in <store>/config.json. A missing file, or one holding only
// the JSON literal null, is an empty object. Another read error is returned
// as it is; a document that does not decode, is not an object, is nested
// too deeply or is too large gives "config.json: " and what was wrong.
Result<nlohmann::json> ReadConfigObject(const std::string& store_dir);

// The object with keys in byte order: with two-space indentation and a
// final newline when indent is set, else compact without one.
std::string EncodeConfigObject(const nlohmann::json& object, bool indent);

}  // namespace brevane::agent
