/*
 * Turns raw file name bytes into JSON values or display text, and JSON values back into bytes. One
 * plainness test steers both outputs: a plain name passes through as it is, any other becomes
 * Base64 in JSON or a quoted form on screen. Decoding tells the two JSON shapes apart by their
 * type, so the encoder need not leave a flag.
 */
#include "cli/names.h"

#include <array>

#include "cli/quote.h"
#include "cli/utf8.h"

namespace brevane::cli {

bool IsPlainName(std::string_view name) {
  for (char c : name) {
    // Plain char may be signed; without the cast, bytes from 0x80 up would compare below 0x20 and
    // non-ASCII names would be refused.
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return false;
  }
  return ValidUTF8(name);
}

nlohmann::json encodeName(std::string_view name) {
  if (IsPlainName(name)) return std::string(name);
  return nlohmann::json{{"b64", Base64(name)}};
}

std::optional<std::string> decodeName(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  // encodeName writes one key, so an object with more is refused, not read in part.
  if (value.is_object() && value.size() == 1) {
    auto it = value.find("b64");
    if (it != value.end() && it->is_string()) {
      return FromBase64(it->get_ref<const std::string&>());
    }
  }
  return std::nullopt;
}

std::string displayName(std::string_view name) {
  if (IsPlainName(name)) return std::string(name);
  return Quote(name);
}

std::string Base64(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Exact size: each started group of three bytes gives four characters, so 4 bytes give (4 + 2) /
  // 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto at = [&](std::size_t k) -> std::uint32_t {
    return static_cast<unsigned char>(bytes[k]);
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    // A lone 'f' (0x66) becomes 0x660000: its top six bits are 25 ('Z'), the next six 32 ('g').
    std::uint32_t v = at(i) << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    std::uint32_t v = at(i) << 16 | at(i + 1) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

}  // namespace brevane::cli

namespace brevane::cli {

std::optional<std::string> FromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::array<int, 256> value;
  value.fill(-1);
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
  }
  std::string out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    int pad = 0;
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      int v = 0;
      // Padding counts only in the last two places of the final group. Elsewhere '=' has no table
      // value, and pad > 0 refuses a letter after it, as in "Zg=g".
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
      } else if (pad > 0 || (v = value[static_cast<unsigned char>(c)]) < 0) {
        return std::nullopt;
      }
      bits = bits << 6 | static_cast<std::uint32_t>(v);
    }
    out.push_back(static_cast<char>(bits >> 16));
    // Padding places shifted in zero bits, not data: "Zg==" ends as 0x660000 with pad 2, so only
    // 0x66 goes out.
    if (pad < 2) out.push_back(static_cast<char>(bits >> 8 & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return out;
}

}  // namespace brevane::cli
