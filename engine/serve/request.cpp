/*
 * Turns one line of JSON text into a Request record or an error. The id's text is cut out first,
 * the JSON library then parses what is left, and each member goes through Field, which picks a
 * reader by key. The readers check the JSON type before they write to the record. The first
 * failure ends the decoding, so a half-filled record is not returned.
 */
#include "serve/request.h"

#include <fmt/format.h>

#include <limits>

#include "cli/json.h"
#include "cli/json_parse.h"
#include "serve/request_id.h"

namespace brevane::serve {
namespace {

using json = nlohmann::json;

// type_name() is "number" for integers and fractions alike, so rings given as 4.5 reads: key
// "rings" must be an integer, not number.
Error WrongType(std::string_view key, std::string_view want, const json& v) {
  return Error(
      fmt::format("key \"{}\" must be {}, not {}", key, want, v.type_name()));
}

Status Text(const json& v, std::string_view key, std::string& out) {
  if (!v.is_string()) return Fail(WrongType(key, "a string", v));
  out = v.get_ref<const std::string&>();
  return {};
}

// Standard Base64 with padding, as encodeName writes it; anything else is
// refused rather than guessed at.
std::optional<std::string> FromBase64(std::string_view in) {
  // An empty string passes this test, skips the loop and yields an empty name. "Yf9", three
  // characters, stops here.
  if (in.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    const bool last = i + 4 == in.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = in[i + k];
      // Padding counts only in the last two places of the last group. A '=' anywhere else falls
      // through to value(), which gives -1.
      if (c == '=' && last && k >= 2) {
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return std::nullopt;  // data after padding
      v[k] = value(c);
      if (v[k] < 0) return std::nullopt;
    }
    // Four 6-bit values make 24 bits: "Yf9i" gives 24, 31, 61 and 34, so n is 0x61FF62 and the
    // bytes 61 FF 62 follow.
    const std::uint32_t n = (std::uint32_t(v[0]) << 18) |
                            (std::uint32_t(v[1]) << 12) |
                            (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>(n >> 8));
    if (pad < 1) out.push_back(static_cast<char>(n));
    // Bits below the last byte must be zero, so each name has one form.
    if ((pad == 1 && (n & 0xFF) != 0) || (pad == 2 && (n & 0xFFFF) != 0)) {
      // "Yf9=" leaves n at 0x61FF40, whose low byte is not zero, so it is refused; "Yf8=" gives
      // 0x61FF00 and passes.
      return std::nullopt;
    }
  }
  return out;
}

// No path holds a zero byte: the system would read such a path only up to
// it, and answer for another folder.
Status NoZeroByte(std::string_view key, std::string_view path) {
  if (path.find('\0') == std::string_view::npos) return {};
  return Fail(fmt::format("key \"{}\": a path must not hold a NUL byte", key));
}

// A path as text, or as the name value {"b64": ...} that replies use for
// bytes that are not plain text, so such a path can be sent back.
Status NameBytes(const json& v, std::string_view key, std::string& out) {
  if (v.is_string()) {
    out = v.get_ref<const std::string&>();
    return NoZeroByte(key, out);
  }
  // contains() has to come before v["b64"], because operator[] on a const object requires the key
  // to exist. The size test refuses an object with further members.
  if (v.is_object() && v.size() == 1 && v.contains("b64") &&
      v["b64"].is_string()) {
    auto bytes = FromBase64(v["b64"].get_ref<const std::string&>());
    if (!bytes) {
      return Fail(fmt::format("key \"{}\": b64 is not standard Base64", key));
    }
    out = std::move(*bytes);
    return NoZeroByte(key, out);
  }
  return Fail(WrongType(key, "a string or {\"b64\": string}", v));
}

// The library parses integers without a minus sign as unsigned, so the first branch takes the
// signed ones. 9223372036854775808 is one above the int64 maximum and is out of range, and 4.0 or
// 1e2 is floating point and so a wrong type.
Status Integer(const json& v, std::string_view key, std::int64_t& out) {
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
    return {};
  }
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Fail(fmt::format("key \"{}\": integer out of range", key));
    }
    out = static_cast<std::int64_t>(u);
    return {};
  }
  return Fail(WrongType(key, "an integer", v));
}

Status Number(const json& v, std::string_view key, double& out) {
  if (!v.is_number()) return Fail(WrongType(key, "a number", v));
  out = v.get<double>();
  return {};
}

Status Boolean(const json& v, std::string_view key, bool& out) {
  if (!v.is_boolean()) return Fail(WrongType(key, "a boolean", v));
  out = v.get<bool>();
  return {};
}

// A null inside the list is refused, unlike a null given for the whole key. On failure out keeps
// the elements read so far, which DecodeRequest drops with its record.
Status Texts(const json& v, std::string_view key,
             std::vector<std::string>& out) {
  if (!v.is_array()) return Fail(WrongType(key, "a list of strings", v));
  out.clear();
  for (const json& e : v) {
    if (!e.is_string()) return Fail(WrongType(key, "a list of strings", v));
    out.push_back(e.get_ref<const std::string&>());
  }
  return {};
}

Status Field(const std::string& key, const json& v, Request& r) {
  if (key == "id") return {};  // taken from the line's text
  // This must come before the readers, which would report null as a wrong type. The field keeps
  // its default.
  if (v.is_null()) return {};
  if (key == "op") return Text(v, key, r.op);
  if (key == "h") return Text(v, key, r.h);
  if (key == "root") return NameBytes(v, key, r.root);
  if (key == "path") return NameBytes(v, key, r.path);
  if (key == "base") return Text(v, key, r.base);
  if (key == "index" || key == "base_index") {
    std::string& out = key == "index" ? r.index : r.base_index;
    if (Status s = Text(v, key, out); !s) return s;
    return NoZeroByte(key, out);
  }
  if (key == "window") return Text(v, key, r.window);
  if (key == "throttle") return Text(v, key, r.throttle);
  if (key == "at") return Text(v, key, r.at);
  if (key == "incremental") return Boolean(v, key, r.incremental);
  if (key == "disk") return Boolean(v, key, r.disk);
  if (key == "allow") {
    if (Status s = Texts(v, key, r.allow); !s) return s;
    for (const std::string& path : r.allow) {
      if (Status s = NoZeroByte(key, path); !s) return s;
    }
    return {};
  }
  if (key == "points") return Integer(v, key, r.points);
  // Both fields are optional and are assigned only after a successful read, so that a given 0
  // stays distinct from an absent key.
  if (key == "rings" || key == "generation") {
    std::int64_t n = 0;
    if (Status s = Integer(v, key, n); !s) return s;
    (key == "rings" ? r.rings : r.generation) = n;
    return {};
  }
  if (key == "min_fraction") {
    double f = 0;
    if (Status s = Number(v, key, f); !s) return s;
    r.min_fraction = f;
    return {};
  }
  // An unknown key is accepted with a value of any type, though the value still had to parse
  // within the nesting limit.
  return {};
}

}  // namespace

Result<Request> DecodeRequest(std::string_view line) {
  auto split = SplitRequestID(line, kMaxRequestDepth);
  // When the split fails, the untouched line is parsed, so the error describes what the client
  // sent. When it succeeds, the id is already null here, and a value such as 1e400 does not reach
  // the library.
  auto value = cli::ParseJSON(split ? std::string_view(split->rest) : line,
                              kMaxRequestDepth);
  if (!value) return std::unexpected(value.error());
  if (!value->is_object()) {
    return Fail(fmt::format("a request must be a JSON object, not {}",
                            value->type_name()));
  }
  Request r;
  // The library keeps object keys sorted, so with several wrong keys the first by name is
  // reported, not the first in the line: "disk" before "rings".
  for (const auto& [key, v] : value->items()) {
    if (Status s = Field(key, v, r); !s) return std::unexpected(s.error());
  }
  if (split) {
    r.id = std::move(split->id);
  } else if (auto id = value->find("id"); id != value->end()) {
    r.id = cli::DumpJSON(*id);  // the scanner and the library disagreed
  }
  return r;
}

}  // namespace brevane::serve
