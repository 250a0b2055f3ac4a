// A file-system name as the engine sends it. Names are bytes: they need not
// be valid UTF-8 and may hold control characters. The engine writes a name
// as a JSON string when it is valid UTF-8 without a byte below 0x20 or 0x7F,
// else as {"b64": standard Base64 of the bytes}; NodeName reads both, keeps
// the bytes exactly and writes itself back by the same rule.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "app/records/printable_ascii.h"
#include "errors/error.h"

namespace brevane::kit {

class NodeName {
 public:
  NodeName() = default;
  // A name from its bytes, stored unchanged (a text is its UTF-8 bytes).
  explicit NodeName(std::string bytes) : bytes_(std::move(bytes)) {}

  const std::string& bytes() const { return bytes_; }
  // Replaces the bytes: a reader filling a record it has just made spares
  // a name and its moves. An empty name (always so in a record just made)
  // is built anew where it stands: no string is built aside, moved in and
  // destroyed. A name that holds bytes may be the view's own: it is
  // replaced by a copy.
  void assign(std::string_view bytes) {
    if (!bytes_.empty()) {
      bytes_ = std::string(bytes);
      return;
    }
    std::destroy_at(&bytes_);
    try {
      std::construct_at(&bytes_, bytes);
    } catch (...) {
      std::construct_at(&bytes_);  // the name stays whole when out of memory
      throw;
    }
  }

  // The text the interface shows: ill-formed UTF-8 as U+FFFD; tab, CR and
  // LF as \t, \r, \n; other control characters and DEL as \xNN. Safe to
  // draw on one line. A backslash of the name itself stays single.
  std::string display() const;
  // Whether display() is the bytes themselves (printable ASCII): callers
  // that keep the text their own way can then take the bytes as they are.
  bool showsAsBytes() const { return PrintableASCII(bytes_); }
  // display(), but a path ("/..." of two characters or more) gives its last
  // component: "/Users/Shared/Movies" shows as "Movies".
  std::string shortDisplay() const;
  // The bytes as UTF-8 with ill-formed sequences replaced, without escapes.
  std::string path() const;
  // True when the name travels as a plain JSON string.
  bool plain() const;

  // The engine's form: a string, or {"b64": ...}.
  nlohmann::json ToJSON() const;
  // Reads either form. Errors: "bad base64 name" for an object whose b64
  // text is not Base64; "expected a name (a string or {\"b64\": text})"
  // for any other value.
  static Result<NodeName> FromJSON(const nlohmann::json& value);

  friend bool operator==(const NodeName&, const NodeName&) = default;

 private:
  std::string bytes_;
};

// NodeName::FromJSON for record decoders (app/records/decode.h).
Status Decode(const nlohmann::json& value, NodeName& out);

}  // namespace brevane::kit

template <>
struct std::hash<brevane::kit::NodeName> {
  std::size_t operator()(const brevane::kit::NodeName& name) const noexcept {
    return std::hash<std::string>{}(name.bytes());
  }
};
