/*
 * Converts a name between its raw bytes, its JSON form and the texts shown to the user. The stored
 * bytes never change here: display() and path() repair a copy, and shortDisplay() cuts down what
 * display() returns.
 */
#include "app/records/node_name.h"

#include <fmt/format.h>

#include "app/records/utf8_repair.h"
#include "cli/names.h"

namespace brevane::kit {

std::string NodeName::display() const {
  // Most names are printable ASCII, which shows as it is: no repair, no
  // escapes, one copy.
  if (showsAsBytes()) return bytes_;
  const std::string text = RepairUTF8(bytes_);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte of 0x80 or more would be negative and pass for a control
    // character.
    const auto b = static_cast<unsigned char>(c);
    if (b == '\t') {
      out += "\\t";
    } else if (b == '\r') {
      out += "\\r";
    } else if (b == '\n') {
      out += "\\n";
    } else if (b < 0x20 || b == 0x7F) {
      // Two hex digits, zero-padded: byte 0x1B becomes \x1b.
      out += fmt::format("\\x{:02x}", b);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string NodeName::shortDisplay() const {
  std::string text = display();
  if (text.size() < 2 || text.front() != '/') return text;
  std::size_t end = text.size();
  while (end > 1 && text[end - 1] == '/') --end;
  // Only slashes were left, as in "//".
  if (end == 1) return "/";
  // The leading slash guarantees a match. For "/a/b/", end is 4 and slash is 2, which leaves "b".
  const std::size_t slash = text.rfind('/', end - 1);
  return text.substr(slash + 1, end - slash - 1);
}

std::string NodeName::path() const { return RepairUTF8(bytes_); }

bool NodeName::plain() const { return cli::IsPlainName(bytes_); }

nlohmann::json NodeName::ToJSON() const { return cli::encodeName(bytes_); }

Result<NodeName> NodeName::FromJSON(const nlohmann::json& value) {
  if (value.is_string()) {
    return NodeName(value.get_ref<const std::string&>());
  }
  if (value.is_object()) {
    const auto b64 = value.find("b64");
    // An object without a b64 text falls through to the general error below.
    if (b64 != value.end() && b64->is_string()) {
      std::optional<std::string> bytes =
          cli::FromBase64(b64->get_ref<const std::string&>());
      if (!bytes) return Fail("bad base64 name");
      return NodeName(std::move(*bytes));
    }
  }
  return Fail("expected a name (a string or {\"b64\": text})");
}

Status Decode(const nlohmann::json& value, NodeName& out) {
  Result<NodeName> name = NodeName::FromJSON(value);
  if (!name) return std::unexpected(name.error());
  out = std::move(*name);
  return {};
}

}  // namespace brevane::kit
