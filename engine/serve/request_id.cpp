/*
 * Finds the values of the top-level "id" members by their position in the raw line, replaces them
 * with null and returns the last one as compact text. SplitRequestID walks the outer object itself
 * and leaves keys and values to the Scanner, which recurses into nested ones. The Scanner holds a
 * single position that moves forward as text is accepted. Once a key or value is refused, the
 * whole split is given up. Compact runs only on spans the Scanner accepted and relies on that.
 */
#include "serve/request_id.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "cli/utf8.h"

namespace brevane::serve {
namespace {

// JSON's four white space characters; std::isspace would also take vertical tab and form feed.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A strict reader of JSON's grammar (RFC 8259) that only finds where
// values begin and end; every check the JSON library makes of text it
// accepts is made here too, so a span found here is one JSON value.
class Scanner {
 public:
  Scanner(std::string_view text, int max_depth)
      : s_(text), max_depth_(max_depth) {}

  std::size_t pos() const { return at_; }
  bool AtEnd() const { return at_ == s_.size(); }
  // Zero stands for the end of the text. No JSON token begins with a zero byte, so Value passes
  // either one to Number, which fails.
  char Peek() const { return at_ < s_.size() ? s_[at_] : '\0'; }
  bool Eat(char c) {
    if (Peek() != c || AtEnd()) return false;
    ++at_;
    return true;
  }
  void Space() {
    while (at_ < s_.size() && IsSpace(s_[at_])) ++at_;
  }

  // White space must already be skipped. depth counts the containers open around this value. Any
  // other first character ends in Number, which refuses what is not a number.
  bool Value(int depth) {
    switch (Peek()) {
      case '{':
        return Object(depth + 1);
      case '[':
        return Array(depth + 1);
      case '"':
        return String();
      case 't':
        return Word("true");
      case 'f':
        return Word("false");
      case 'n':
        return Word("null");
      default:
        return Number();
    }
  }

  bool String() {
    if (!Eat('"')) return false;
    while (at_ < s_.size()) {
      // Unsigned, because with a signed char the bytes from 0x80 up would be negative and fail the
      // control character test below.
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!Escape()) return false;
        continue;
      }
      if (c < 0x80) {
        ++at_;
        continue;
      }
      const cli::Rune r = cli::DecodeRune(s_.substr(at_));
      if (!r.valid) return false;
      at_ += r.width;
    }
    return false;
  }

 private:
  // substr shortens itself near the end, so a cut-off word compares unequal. In "truex" the x is
  // left for the caller, which finds no comma or bracket there.
  bool Word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }

  bool Digits() {
    const std::size_t from = at_;
    while (IsDigit(Peek()) && !AtEnd()) ++at_;
    return at_ > from;
  }

  // Only the form is checked and no value is computed, so 1e400 passes. For "01" this stops after
  // the 0, and the caller then refuses the 1; "1." and "+1" fail here for want of a digit.
  bool Number() {
    Eat('-');
    if (Peek() == '0' && !AtEnd()) {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (Eat('.') && !Digits()) return false;
    if (Eat('e') || Eat('E')) {
      if (!Eat('+')) Eat('-');
      if (!Digits()) return false;
    }
    return true;
  }

  // \uXXXX as a number, or -1.
  int Unit() {
    if (s_.substr(at_, 2) != "\\u" || at_ + 6 > s_.size()) return -1;
    int v = 0;
    for (std::size_t i = at_ + 2; i < at_ + 6; ++i) {
      if (!IsHex(s_[i])) return -1;
      const char c = s_[i];
      v = v * 16 + (IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    at_ += 6;
    return v;
  }

  // Called with the position on the backslash. The length test keeps the read of the next
  // character inside the text.
  bool Escape() {
    if (at_ + 1 >= s_.size()) return false;
    const char c = s_[at_ + 1];
    if (c != 'u') {
      at_ += 2;
      return std::string_view("\"\\/bfnrt").find(c) != std::string_view::npos;
    }
    const int u = Unit();
    if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF)) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {  // must be followed by its low half
      const int low = Unit();
      return low >= 0xDC00 && low <= 0xDFFF;
    }
    return true;
  }

  // depth is this object's own level. Testing it before going further bounds the recursion,
  // however many brackets the line holds. After a comma a key is required, so a trailing comma is
  // refused.
  bool Object(int depth) {
    if (depth > max_depth_) return false;
    ++at_;
    Space();
    if (Eat('}')) return true;
    for (;;) {
      Space();
      if (!String()) return false;
      Space();
      if (!Eat(':')) return false;
      Space();
      if (!Value(depth)) return false;
      Space();
      if (Eat('}')) return true;
      if (!Eat(',')) return false;
    }
  }

  bool Array(int depth) {
    if (depth > max_depth_) return false;
    ++at_;
    Space();
    if (Eat(']')) return true;
    for (;;) {
      Space();
      if (!Value(depth)) return false;
      Space();
      if (Eat(']')) return true;
      if (!Eat(',')) return false;
    }
  }

  std::string_view s_;
  int max_depth_;
  std::size_t at_ = 0;
};

// Whether the key's text (with its quotes) reads "id".
bool IsID(std::string_view key) {
  if (key == "\"id\"") return true;
  if (key.find('\\') == std::string_view::npos) return false;
  const auto decoded = nlohmann::json::parse(key, nullptr, false);
  return decoded.is_string() && decoded.get_ref<const std::string&>() == "id";
}

// The value's text without white space between tokens, and with the
// characters every reply escapes inside strings escaped.
std::string Compact(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  bool in_string = false;
  for (std::size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (!in_string) {
      // Dropping white space cannot join two tokens into one, since in valid JSON a bracket, comma
      // or colon stands between any two values.
      if (IsSpace(c)) continue;
      if (c == '"') in_string = true;
      out += c;
      continue;
    }
    if (c == '\\') {  // an escape is copied whole; \" does not end it
      out += c;
      // The index stays in range because the Scanner accepts no string that ends in a backslash.
      out += v[++i];
      continue;
    }
    if (c == '"') in_string = false;
    if (c == '<' || c == '>' || c == '&') {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}",
                     static_cast<unsigned>(c));
      continue;
    }
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    if (v.substr(i, 2) == "\xe2\x80" && i + 2 < v.size() &&
        (v[i + 2] == '\xa8' || v[i + 2] == '\xa9')) {
      out += v[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      // Two bytes here and one by the loop step over the whole three-byte character.
      i += 2;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::optional<SplitID> SplitRequestID(std::string_view line, int max_depth) {
  Scanner sc(line, max_depth);
  std::vector<std::pair<std::size_t, std::size_t>> ids;  // value spans
  sc.Space();
  if (!sc.Eat('{')) return std::nullopt;
  sc.Space();
  if (!sc.Eat('}')) {
    for (;;) {
      sc.Space();
      const std::size_t key = sc.pos();
      if (!sc.String()) return std::nullopt;
      const bool is_id = IsID(line.substr(key, sc.pos() - key));
      sc.Space();
      if (!sc.Eat(':')) return std::nullopt;
      sc.Space();
      const std::size_t value = sc.pos();
      // The line's object is level 1, so a container that is a member's value is level 2.
      if (!sc.Value(1)) return std::nullopt;
      if (is_id) ids.emplace_back(value, sc.pos());
      sc.Space();
      if (sc.Eat('}')) break;
      if (!sc.Eat(',')) return std::nullopt;
    }
  }
  sc.Space();
  if (!sc.AtEnd()) return std::nullopt;

  SplitID out;
  if (ids.empty()) {
    out.rest = std::string(line);
    out.id = "null";
    return out;
  }
  std::size_t from = 0;
  // {"id":1,"op":"x","id":[2]} has the spans 6-7 and 22-25, ends excluded; rest becomes
  // {"id":null,"op":"x","id":null} and the id [2]. The spans are in line order, which the copying
  // from one to the next needs.
  for (const auto& [begin, end] : ids) {
    out.rest.append(line.substr(from, begin - from));
    out.rest += "null";
    from = end;
  }
  out.rest.append(line.substr(from));
  const auto& [begin, end] = ids.back();
  out.id = Compact(line.substr(begin, end - begin));
  return out;
}

}  // namespace brevane::serve
