// File names are bytes. These turn them into JSON values and display text
// at the edge: a name that is valid UTF-8 without control characters stays
// a plain string; any other name is kept losslessly as {"b64": ...} in JSON
// and shown in its quoted form in text output.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace brevane::cli {

// True when a name can be written as plain text: valid UTF-8 and no byte
// 0x00-0x1F or 0x7F.
bool IsPlainName(std::string_view name);

// The name as a JSON string, or {"b64": standard Base64 of its bytes}.
// Converts to nlohmann::ordered_json for records.
nlohmann::json encodeName(std::string_view name);

// The bytes of a name that encodeName made: a JSON string, or an object
// whose only key "b64" holds valid Base64; nothing for any other value.
std::optional<std::string> decodeName(const nlohmann::json& value);

// The name unchanged when it is plain, else its quoted form (Quote).
std::string displayName(std::string_view name);

// Standard Base64 (RFC 4648 alphabet, '=' padding).
std::string Base64(std::string_view bytes);
// Its inverse; nothing for a text that is not padded standard Base64.
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace brevane::cli
