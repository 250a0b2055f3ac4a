/*
 * Turns JSON values into text, either whole through the recursive Writer or piece by piece through
 * JSONStream. Both use the same helpers for strings, numbers and line breaks, which keeps streamed
 * and whole output alike. A stream keeps its open containers on a stack: Place writes the
 * separator before a key or value, and Spill passes the buffer to the FILE once it is large
 * enough. The first write error is kept and later writes are skipped, so a caller may check only
 * at Finish.
 */
#include "cli/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "cli/utf8.h"

namespace brevane::cli {
namespace {

// Whether a byte stands for itself inside a JSON string as written here.
constexpr bool Plain(unsigned char c) {
  // Bytes from 0x80 up are not plain, because they must first pass the UTF-8 check in
  // AppendString; 0x7f is plain.
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' &&
         c != '>' && c != '&';
}

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  while (!s.empty()) {
    // Runs of plain bytes, most of every name, go in at once.
    std::size_t run = 0;
    while (run < s.size() && Plain(static_cast<unsigned char>(s[run]))) ++run;
    if (run != 0) {
      out.append(s.substr(0, run));
      s.remove_prefix(run);
      continue;
    }
    // Where char is signed, a byte from 0x80 up would be negative and wrongly pass the ASCII test
    // below.
    const auto c = static_cast<unsigned char>(s[0]);
    if (c < 0x80) {
      switch (c) {
        case '"':
          out += "\\\"";
          break;
        case '\\':
          out += "\\\\";
          break;
        case '\b':
          out += "\\b";
          break;
        case '\f':
          out += "\\f";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\t':
          out += "\\t";
          break;
        case '<':
        case '>':
        case '&':
          fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
          break;
        default:
          if (c < 0x20) {
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
          } else {
            out += static_cast<char>(c);
          }
      }
      s.remove_prefix(1);
      continue;
    }
    Rune r = DecodeRune(s);
    if (!r.valid) {
      out += "\\ufffd";
    } else if (r.value == 0x2028 || r.value == 0x2029) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}",
                     static_cast<unsigned>(r.value));
    } else {
      out.append(s.substr(0, r.width));
    }
    s.remove_prefix(r.width);
  }
  out += '"';
}

void AppendDouble(std::string& out, double f) {
  if (!std::isfinite(f)) {
    out += "null";
    return;
  }
  const double a = std::fabs(f);
  // Zero is excluded from the small-number test, so 0.0 is written as 0 and not 0e+00.
  const bool scientific = a != 0 && (a < 1e-6 || a >= 1e21);
  // The fixed form is used only from 1e-6 up to 1e21, so it needs at most 21 digits before the
  // point, or a few zeros and 17 digits after it. Without that range 1e300 would overrun these 64
  // bytes.
  char buf[64];
  auto res = std::to_chars(
      buf, buf + sizeof buf, f,
      scientific ? std::chars_format::scientific : std::chars_format::fixed);
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
  // A two-digit negative exponent loses its leading zero: 1e-07 -> 1e-7.
  const std::size_t n = text.size();
  // For 1e-07, n is 5 and text[3] is the '0' to drop, so "1e-" and "7" are appended. 1e-10 has '1'
  // there and 1e+21 has no '-', so both stay whole.
  if (scientific && n >= 4 && text[n - 4] == 'e' && text[n - 3] == '-' &&
      text[n - 2] == '0') {
    out.append(text.substr(0, n - 2));
    out += text[n - 1];
    return;
  }
  out.append(text);
}

// The binary subtype that marks a RawJSON value.
constexpr std::uint64_t kRawSubtype = 0x6a;

template <class Json>
bool IsRaw(const Json& v) {
  // The order matters: get_binary throws on a value that is not binary.
  return v.is_binary() && v.get_binary().has_subtype() &&
         v.get_binary().subtype() == kRawSubtype;
}

template <class Int>
void AppendInteger(std::string& out, Int n) {
  // The longest results, 18446744073709551615 and -9223372036854775808, take 20 characters, so the
  // conversion cannot run out of room.
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, n);
  out.append(buf, res.ptr);
}

// Appends one value tree to a string it only refers to. The views given to Raw are not copied
// either, so all of them must outlive the writer.
template <class Json>
class Writer {
 public:
  Writer(std::string& out, bool indent) : out_(out), indent_(indent) {}
  // The top-level member `key` is written as this JSON text instead.
  void Raw(std::string_view key, std::string_view text) {
    raw_key_ = key;
    raw_ = text;
  }

  // Newline(depth) as the writer breaks lines between members; indented
  // no deeper than kMaxIndent levels.
  static void Break(std::string& out, int depth) {
    out += '\n';
    // Depth 3 gives 6 spaces; depth 40 is cut to 32 and gives 64.
    out.append(static_cast<std::size_t>(std::min(depth, kMaxIndent)) * 2, ' ');
  }

  // depth is the level of the line v starts on: members break at depth + 1 and the closing bracket
  // at depth. Value, Array and Object call each other, so stack use grows with the nesting of v.
  void Value(const Json& v, int depth) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
      case T::binary:
        if (IsRaw(v)) {
          const auto& bytes = v.get_binary();
          out_.append(reinterpret_cast<const char*>(bytes.data()),
                      bytes.size());
          return;
        }
        out_ += "null";
        return;
      case T::null:
      case T::discarded:
        out_ += "null";
        return;
      case T::boolean:
        out_ += v.template get<bool>() ? "true" : "false";
        return;
      case T::number_integer:
        AppendInteger(out_, v.template get<std::int64_t>());
        return;
      case T::number_unsigned:
        AppendInteger(out_, v.template get<std::uint64_t>());
        return;
      case T::number_float:
        AppendDouble(out_, v.template get<double>());
        return;
      case T::string:
        AppendString(out_, v.template get_ref<const std::string&>());
        return;
      case T::array:
        Array(v, depth);
        return;
      case T::object:
        Object(v, depth);
        return;
    }
  }

 private:
  void Newline(int depth) {
    if (indent_) Break(out_, depth);
  }

  void Array(const Json& v, int depth) {
    if (v.empty()) {
      out_ += "[]";
      return;
    }
    out_ += '[';
    bool first = true;
    for (const auto& item : v) {
      if (!first) out_ += ',';
      first = false;
      Newline(depth + 1);
      Value(item, depth + 1);
    }
    Newline(depth);
    out_ += ']';
  }

  void Object(const Json& v, int depth) {
    if (v.empty()) {
      out_ += "{}";
      return;
    }
    out_ += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out_ += ',';
      first = false;
      Newline(depth + 1);
      AppendString(out_, it.key());
      out_ += indent_ ? ": " : ":";
      // The member must already be in the object, and its own value is then ignored. An empty raw_
      // turns the replacement off.
      if (depth == 0 && !raw_.empty() && it.key() == raw_key_) {
        out_ += raw_;
      } else {
        Value(it.value(), depth + 1);
      }
    }
    Newline(depth);
    out_ += '}';
  }

  std::string& out_;
  bool indent_;
  std::string_view raw_key_;
  std::string_view raw_;
};

template <class Json>
std::string Dump(const Json& value, bool indent) {
  std::string out;
  Writer<Json>(out, indent).Value(value, 0);
  return out;
}

// A threshold rather than a cap: a value is appended whole before Spill looks at the size.
constexpr std::size_t kStreamBuffer = 1 << 16;

}  // namespace

JSONStream::JSONStream(std::FILE* out, bool indent)
    : out_(out), indent_(indent), buf_(own_) {
  buf_.reserve(kStreamBuffer);
}

// The null out_ marks this mode, in which Spill leaves the text alone and Finish adds no newline.
JSONStream::JSONStream(std::string& text)
    : out_(nullptr), indent_(false), buf_(text) {}

// Runs before every key, value and opening bracket. A value after a key gets no separator, since
// Key already placed the comma and line break for the pair. At the top level nothing is written,
// so two top-level values would run together.
void JSONStream::Place() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (open_.empty()) return;
  if (open_.back().members) buf_ += ',';
  open_.back().members = true;
  if (indent_) {
    Writer<nlohmann::json>::Break(buf_, static_cast<int>(open_.size()));
  }
}

void JSONStream::Begin(char open, char close) {
  Place();
  buf_ += open;
  open_.push_back({close, false});
}

void JSONStream::BeginObject() { Begin('{', '}'); }

void JSONStream::BeginArray() { Begin('[', ']'); }

void JSONStream::End() {
  if (open_.empty()) return;
  const container c = open_.back();
  // Popped before the break, so the closing byte is indented like the line its container began on.
  open_.pop_back();
  // An empty container closes right after its opening byte: "{}", "[]".
  if (c.members && indent_) {
    Writer<nlohmann::json>::Break(buf_, static_cast<int>(open_.size()));
  }
  buf_ += c.close;
  // Key, the Begin methods and the scalar methods do not spill; their text waits for the next End,
  // Value or Finish.
  Spill(false);
}

void JSONStream::Key(std::string_view key) {
  Place();
  AppendString(buf_, key);
  buf_ += indent_ ? ": " : ":";
  afterKey_ = true;
}

void JSONStream::Value(const nlohmann::json& value) {
  Place();
  Writer<nlohmann::json>(buf_, indent_)
      .Value(value, static_cast<int>(open_.size()));
  Spill(false);
}

void JSONStream::Value(const nlohmann::ordered_json& value) {
  Place();
  Writer<nlohmann::ordered_json>(buf_, indent_)
      .Value(value, static_cast<int>(open_.size()));
  Spill(false);
}

void JSONStream::String(std::string_view text) {
  Place();
  AppendString(buf_, text);
}

void JSONStream::Unsigned(std::uint64_t n) {
  Place();
  AppendInteger(buf_, n);
}

void JSONStream::Signed(std::int64_t n) {
  Place();
  AppendInteger(buf_, n);
}

void JSONStream::Bool(bool b) {
  Place();
  buf_ += b ? "true" : "false";
}

void JSONStream::Spill(bool force) {
  if (out_ == nullptr) return;  // the text is the destination
  if (buf_.empty() || (!force && buf_.size() < kStreamBuffer)) return;
  if (!err_ && std::fwrite(buf_.data(), 1, buf_.size(), out_) != buf_.size()) {
    err_ = Error::FromErrno(errno, "write output");
  }
  // Cleared even after a failed write, so a caller that keeps writing does not make the buffer
  // grow without end.
  buf_.clear();
}

Status JSONStream::Finish() {
  if (out_ == nullptr) return Err();
  buf_ += '\n';
  Spill(true);
  // stdio may still hold a short document in its own buffer, so a full disk can first show up
  // here.
  if (!err_ && std::fflush(out_) != 0) {
    err_ = Error::FromErrno(errno, "write output");
  }
  return Err();
}

Status JSONStream::Err() const {
  if (err_) return std::unexpected(*err_);
  return {};
}

std::string DumpJSON(const nlohmann::json& value, bool indent) {
  return Dump(value, indent);
}

// The text is copied into a binary value, whose subtype tells it from other binary data, so text
// need not outlive the result.
nlohmann::json RawJSON(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  return nlohmann::json::binary(
      std::vector<std::uint8_t>(bytes, bytes + text.size()), kRawSubtype);
}

void ExpandRawJSON(nlohmann::json& value) {
  if (IsRaw(value)) {
    const auto& bytes = value.get_binary();
    // The parse builds a temporary before the assignment releases the bytes it reads from. Its
    // result needs no further walk, as parsed text yields no binary values. Text that is not valid
    // JSON makes parse throw.
    value = nlohmann::json::parse(bytes.begin(), bytes.end());
    return;
  }
  if (value.is_structured()) {
    for (auto& item : value) ExpandRawJSON(item);
  }
}

std::string DumpJSON(const nlohmann::ordered_json& value, bool indent) {
  return Dump(value, indent);
}

std::string DumpJSONWithRaw(const nlohmann::json& value, std::string_view key,
                            std::string_view raw) {
  std::string out;
  Writer<nlohmann::json> w(out, false);
  w.Raw(key, raw);
  w.Value(value, 0);
  return out;
}

Status WriteJSON(std::FILE* out, const nlohmann::json& value) {
  return WriteText(out, DumpJSON(value, true) + "\n");
}

Status WriteJSON(std::FILE* out, const nlohmann::ordered_json& value) {
  return WriteText(out, DumpJSON(value, true) + "\n");
}

Status printJSON(const nlohmann::json& value) {
  return WriteJSON(stdout, value);
}

Status printJSON(const nlohmann::ordered_json& value) {
  return WriteJSON(stdout, value);
}

}  // namespace brevane::cli
