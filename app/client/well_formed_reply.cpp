#include "app/client/well_formed_reply.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "app/client/json_digits.h"
#include "app/client/json_words.h"
#include "app/records/node_key.h"

namespace brevane::kit {
namespace {

void AppendUTF8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The bytes a string's text runs over without a second look: printable
// ASCII but the quote and the backslash. A table, so that the scan over the
// megabytes of names in a tree reply tests each byte once.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  return plain;
}();

// Every method returns false at the first thing it cannot vouch for; the
// line then goes to the reader that explains the fault.
class ReplyScanner {
 public:
  ReplyScanner(std::string_view line, int max_depth)
      : begin_(line.data()),
        p_(line.data()),
        end_(line.data() + line.size()),
        maxDepth_(max_depth) {}

  std::optional<ReplyParts> Reply() {
    ReplyParts parts;
    const char* nodeStart = nullptr;
    const char* nodeEnd = nullptr;
    // The line's keys, a dozen at most: one given twice goes to the reader.
    std::vector<std::string> keys;
    SkipSpace();
    const bool read =
        At('{') && Container('}', [&] {
          SkipSpace();
          std::string_view key;
          if (!Key(key) || !Colon()) return false;
          if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            return false;
          }
          keys.emplace_back(key);
          SkipSpace();
          if (key != "node") return SkipValue();
          if (nodeStart != nullptr || !At('{')) return false;
          nodeStart = p_;
          if (!Node(parts.node.emplace())) return false;
          nodeEnd = p_;
          return true;
        });
    if (!read) return std::nullopt;
    SkipSpace();
    if (p_ != end_) return std::nullopt;

    // The rest of the line, with the node's value cut out: small.
    std::string rest;
    if (nodeStart != nullptr) {
      rest.reserve(
          static_cast<std::size_t>((nodeStart - begin_) + (end_ - nodeEnd)) +
          4);
      rest.append(begin_, nodeStart).append("null").append(nodeEnd, end_);
    }
    const std::string_view text = nodeStart != nullptr
                                      ? std::string_view(rest)
                                      : std::string_view(begin_, end_ - begin_);
    std::optional<Json> value = ParseValue(text);
    if (!value || !value->is_object()) return std::nullopt;
    value->erase("node");
    parts.rest = std::move(*value);
    return parts;
  }

 private:
  bool At(char c) const { return p_ < end_ && *p_ == c; }

  // The engine writes no spaces: one comparison passes most calls, and
  // the loop stays out of line.
  void SkipSpace() {
    if (p_ < end_ && static_cast<unsigned char>(*p_) <= ' ') SkipSpaces();
  }

  [[gnu::noinline]] void SkipSpaces() {
    while (p_ < end_ &&
           (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) {
      ++p_;
    }
  }

  bool Enter() { return ++depth_ <= maxDepth_; }
  void Leave() { --depth_; }

  bool Colon() {
    if (!At(':')) {
      SkipSpace();
      if (!At(':')) return false;
    }
    ++p_;
    return true;
  }

  // After a member or element: "," (more follow) or the closing bracket
  // (closed_ set).
  bool Next(char close) {
    closed_ = false;
    if (At(',')) {
      ++p_;
      return true;
    }
    SkipSpace();
    if (At(',')) {
      ++p_;
      return true;
    }
    if (At(close)) {
      ++p_;
      closed_ = true;
      return true;
    }
    return false;
  }

  bool Literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - p_) < word.size() ||
        std::memcmp(p_, word.data(), word.size()) != 0) {
      return false;
    }
    p_ += word.size();
    return true;
  }

  // One UTF-8 sequence of two to four bytes, by the well-formed byte
  // table of RFC 3629 (no overlong forms, no surrogates, nothing above
  // U+10FFFF).
  bool MultiByte() {
    const auto byte = [this](std::ptrdiff_t i) {
      return static_cast<unsigned char>(p_[i]);
    };
    const auto in = [](unsigned char b, unsigned char lo, unsigned char hi) {
      return b >= lo && b <= hi;
    };
    const std::ptrdiff_t left = end_ - p_;
    const unsigned char lead = byte(0);
    int length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
    if (in(lead, 0xC2, 0xDF)) {
      length = 2;
    } else if (lead == 0xE0) {
      length = 3;
      lo = 0xA0;
    } else if (in(lead, 0xE1, 0xEC) || in(lead, 0xEE, 0xEF)) {
      length = 3;
    } else if (lead == 0xED) {
      length = 3;
      hi = 0x9F;
    } else if (lead == 0xF0) {
      length = 4;
      lo = 0x90;
    } else if (in(lead, 0xF1, 0xF3)) {
      length = 4;
    } else if (lead == 0xF4) {
      length = 4;
      hi = 0x8F;
    } else {
      return false;
    }
    if (left < length || !in(byte(1), lo, hi)) return false;
    for (int i = 2; i < length; ++i) {
      if (!in(byte(i), 0x80, 0xBF)) return false;
    }
    p_ += length;
    return true;
  }

  bool Hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = *p_++;
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
      out = out * 16 + digit;
    }
    return true;
  }

  // p_ just past a backslash.
  bool Escape(std::string* out) {
    if (p_ >= end_) return false;
    char plain = 0;
    switch (*p_++) {
      case '"':
        plain = '"';
        break;
      case '\\':
        plain = '\\';
        break;
      case '/':
        plain = '/';
        break;
      case 'b':
        plain = '\b';
        break;
      case 'f':
        plain = '\f';
        break;
      case 'n':
        plain = '\n';
        break;
      case 'r':
        plain = '\r';
        break;
      case 't':
        plain = '\t';
        break;
      case 'u': {
        std::uint32_t cp = 0;
        if (!Hex4(cp)) return false;
        if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
          std::uint32_t low = 0;
          if (!Literal("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) {
            return false;
          }
          cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out != nullptr) AppendUTF8(*out, cp);
        return true;
      }
      default:
        return false;
    }
    if (out != nullptr) out->push_back(plain);
    return true;
  }

  // The end of the plain bytes from p: eight at a time while eight are
  // left.
  const char* PlainRun(const char* p) const {
    while (end_ - p >= 8) {
      if (const std::uint64_t stops =
              json_words::StringStops(json_words::Load(p))) {
        return p + json_words::FirstByte(stops);
      }
      p += 8;
    }
    while (p < end_ && kPlain[static_cast<unsigned char>(*p)]) ++p;
    return p;
  }

  // A string at p_, its text appended to out (when given).
  bool String(std::string* out) {
    if (!At('"')) return false;
    ++p_;
    for (;;) {
      const char* run = p_;
      p_ = PlainRun(p_);
      if (out != nullptr) out->append(run, p_);
      if (p_ >= end_) return false;
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++p_;
        if (!Escape(out)) return false;
        continue;
      }
      const char* sequence = p_;
      if (!MultiByte()) return false;
      if (out != nullptr) out->append(sequence, p_);
    }
  }

  // A string as a view of the line when it has no escapes and no bytes
  // above ASCII (every key and kind the engine writes), else its text
  // decoded into scratch. Inline for a string that ends within its first
  // two words, as the kind, the handle and most names of every node do:
  // the call and the loop cost as much as the test itself.
  [[gnu::always_inline]] bool Text(std::string_view& text,
                                   std::string& scratch) {
    if (end_ - p_ >= 17 && *p_ == '"') {
      const char* start = p_ + 1;
      std::uint64_t stops = json_words::StringStops(json_words::Load(start));
      int size = 0;
      if (stops != 0) {
        size = json_words::FirstByte(stops);
      } else {
        stops = json_words::StringStops(json_words::Load(start + 8));
        // Sixteen plain bytes: the rest of the run is looked for from there.
        if (stops == 0) return LongText(text, scratch, 16);
        size = 8 + json_words::FirstByte(stops);
      }
      if (start[size] == '"') {
        text = std::string_view(start, static_cast<std::size_t>(size));
        p_ = start + size + 1;
        return true;
      }
    }
    return LongText(text, scratch, 0);
  }

  // Text the long way, its first `plain` bytes known to be plain.
  [[gnu::noinline]] bool LongText(std::string_view& text, std::string& scratch,
                                  std::ptrdiff_t plain) {
    if (!At('"')) return false;
    const char* q = PlainRun(p_ + 1 + plain);
    if (q < end_ && *q == '"') {
      text = std::string_view(p_ + 1, static_cast<std::size_t>(q - p_ - 1));
      p_ = q + 1;
      return true;
    }
    scratch.clear();
    if (!String(&scratch)) return false;
    text = scratch;
    return true;
  }

  bool Key(std::string_view& key) { return Text(key, keyText_); }

  // A node member's key at p_, its text and its colon, p_ left at the
  // value (within the line: a line that ends there is no JSON). A key the
  // record knows is taken from the two words after the quote; any other
  // goes the long way, which also decodes escapes ("\u0061lloc" is alloc).
  bool MemberKey(NodeKey& key, std::string_view& text) {
    if (end_ - p_ > 16 && *p_ == '"') {
      const char* start = p_ + 1;
      const std::uint64_t low = json_words::Load(start);
      std::uint64_t quotes = json_words::Equal(low, '"');
      std::uint64_t high = 0;
      int size = 0;
      if (quotes != 0) {
        size = json_words::FirstByte(quotes);
      } else {
        high = json_words::Load(start + 8);
        quotes = json_words::Equal(high, '"');
        size = quotes != 0 ? 8 + json_words::FirstByte(quotes) : 0;
      }
      // A known key is plain ASCII: a match is a whole, valid string.
      key = NodeKeyOfWords(static_cast<std::size_t>(size),
                           json_words::Prefix(low, size),
                           json_words::Prefix(high, size - 8));
      if (key != NodeKey::other) {
        text = std::string_view(start, static_cast<std::size_t>(size));
        p_ = start + size + 1;
        // A known key is thirteen bytes at most: the two bytes after it
        // are within the line.
        if (p_[0] == ':' && static_cast<unsigned char>(p_[1]) > ' ') {
          ++p_;
          return true;
        }
        if (!Colon()) return false;
        SkipSpace();
        return p_ < end_;
      }
    }
    if (!Key(text) || !Colon()) return false;
    key = NodeKeyOf(text);
    SkipSpace();
    return p_ < end_;
  }

  // A number's grammar at p_; integral when it has neither a fraction nor
  // an exponent.
  bool Number(bool& integral) {
    const auto digit = [this] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    const auto digits = [&] {
      if (!digit()) return false;
      while (digit()) ++p_;
      return true;
    };
    if (At('-')) ++p_;
    if (At('0')) {
      ++p_;
    } else if (!digits()) {
      return false;
    }
    integral = true;
    if (At('.')) {
      integral = false;
      ++p_;
      if (!digits()) return false;
    }
    if (At('e') || At('E')) {
      integral = false;
      ++p_;
      if (At('+') || At('-')) ++p_;
      if (!digits()) return false;
    }
    return true;
  }

  // A number the JSON reader keeps: one whose value is finite (it refuses
  // 1e999, and integers too long for 64 bits become such floats).
  // Out of range either way (1e-999 too) is left to the reader.
  bool FiniteNumber() {
    const char* start = p_;
    bool integral = false;
    if (!Number(integral)) return false;
    if (integral && p_ - start <= 18) return true;
    double value = 0;
    const auto [end, ec] = std::from_chars(start, p_, value);
    return ec == std::errc() && end == p_ && std::isfinite(value);
  }

  // The digits at p_ as a value, p_ moved past them; false past the
  // maximum, or for a number with a fraction or an exponent (the reader
  // says what is wrong with those). One pass over the digits: the grammar
  // and the value are read together. Inline: a reply holds over a hundred
  // thousand numbers, nearly all of one to sixteen digits, and a call cost
  // as much as their digits.
  [[gnu::always_inline]] bool Digits(std::uint64_t max, std::uint64_t& out) {
    // Up to fifteen digits at once, below either maximum; anything else (a
    // leading zero, a longer number, the line's last bytes) goes digit by
    // digit.
    if (end_ - p_ < 16) return DigitsOneByOne(max, out);
    if (*p_ == '0') {
      // A zero alone, as counts of files and folders often are: a
      // character after it that could carry the number on ("01", "0.5",
      // "0e1") goes the long way, which takes or refuses it.
      const char after = p_[1];
      if ((after >= '0' && after <= '9') || after == '.' ||
          (after | 0x20) == 'e') {
        return DigitsOneByOne(max, out);
      }
      ++p_;
      out = 0;
      return true;
    }
    const json_digits::DigitRun run = json_digits::LeadingDigits(p_);
    if (run.size == 0 || run.size == 16) return DigitsOneByOne(max, out);
    // A fraction or an exponent ('E' | 0x20 is 'e'): the reader says what
    // is wrong with those.
    const char after = p_[run.size];
    if (after == '.' || (after | 0x20) == 'e') return false;
    p_ += run.size;
    out = run.value;
    return true;
  }

  // Digits the long way, checked against the maximum.
  [[gnu::noinline]] bool DigitsOneByOne(std::uint64_t max, std::uint64_t& out) {
    const char* q = p_;
    if (q >= end_ || *q < '0' || *q > '9') return false;
    std::uint64_t value = 0;
    // A leading zero stands alone: "01" is no JSON number, and the
    // caller's next step finds the digit where it wants a comma.
    if (*q == '0') {
      ++q;
    } else {
      value = CheckedDigits(q, max, 0);
      if (q == nullptr) return false;
    }
    if (q < end_ && (*q == '.' || *q == 'e' || *q == 'E')) return false;
    p_ = q;
    out = value;
    return true;
  }

  // The digits at q added to value one by one; q null past the maximum.
  std::uint64_t CheckedDigits(const char*& q, std::uint64_t max,
                              std::uint64_t value) const {
    while (q < end_ && *q >= '0' && *q <= '9') {
      const auto digit = static_cast<std::uint64_t>(*q - '0');
      if (value > (max - digit) / 10) {
        q = nullptr;
        return 0;
      }
      value = value * 10 + digit;
      ++q;
    }
    return value;
  }

  [[gnu::always_inline]] bool Unsigned(std::uint64_t& out) {
    return Digits(std::numeric_limits<std::uint64_t>::max(), out);
  }

  [[gnu::always_inline]] bool Signed(std::int64_t& out) {
    const bool negative = At('-');
    const char* start = p_;
    if (negative) ++p_;
    const auto limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t magnitude = 0;
    if (!Digits(negative ? limit + 1 : limit, magnitude)) {
      p_ = start;
      return false;
    }
    out = negative ? static_cast<std::int64_t>(0 - magnitude)
                   : static_cast<std::int64_t>(magnitude);
    return true;
  }

  bool Boolean(bool& out) {
    if (Literal("true")) {
      out = true;
      return true;
    }
    if (Literal("false")) {
      out = false;
      return true;
    }
    return false;
  }

  // Any value, checked and passed over.
  bool SkipValue() {
    SkipSpace();
    if (p_ >= end_) return false;
    switch (*p_) {
      case '"':
        return String(nullptr);
      case 't':
        return Literal("true");
      case 'f':
        return Literal("false");
      case 'n':
        return Literal("null");
      case '{':
        return Container('}', [this] {
          SkipSpace();
          return String(nullptr) && Colon() && SkipValue();
        });
      case '[':
        return Container(']', [this] { return SkipValue(); });
      default:
        return FiniteNumber();
    }
  }

  // A value passed over and then read by the JSON reader: the rare
  // shapes (a name in its object form, the whole-drive view's facts).
  std::optional<Json> Captured() {
    const char* start = p_;
    if (!SkipValue()) return std::nullopt;
    return ParseValue(std::string_view(start, p_ - start));
  }

  static std::optional<Json> ParseValue(std::string_view text) {
    try {
      return Json::parse(text);
    } catch (const Json::exception&) {
      return std::nullopt;
    }
  }

  // An object or array at p_ (closed by close), each member or element
  // read by element().
  template <class Element>
  bool Container(char close, Element element) {
    if (!Enter()) return false;
    ++p_;
    SkipSpace();
    if (At(close)) {
      ++p_;
      Leave();
      return true;
    }
    for (;;) {
      if (!element() || !Next(close)) return false;
      if (closed_) break;
    }
    Leave();
    return true;
  }

  bool Flags(std::vector<std::string>& out) {
    return At('[') && Container(']', [this, &out] {
             SkipSpace();
             return String(&out.emplace_back());
           });
  }

  // The children are read straight into their list, made at the size of
  // the last list read at the same level: folders of one level tend to
  // hold alike many rows, so most lists neither regrow nor move, and no
  // node is built aside and moved in (each move and the destruction of
  // what it left cost as much as a tenth of reading the node). A list far
  // below its room gives the room back, so a reply never holds much more
  // than its nodes.
  bool Children(std::vector<TreeNode>& out) {
    if (!At('[')) return false;
    const auto level = static_cast<std::size_t>(depth_);
    if (sizeAt_.size() <= level) sizeAt_.resize(level + 1, 0);
    out.reserve(out.size() + sizeAt_[level]);
    const bool read = Container(']', [this, &out] {
      SkipSpace();
      return At('{') && Node(out.emplace_back());
    });
    if (!read) return false;
    sizeAt_[level] = out.size();
    if (out.capacity() > 2 * out.size() + 2) out.shrink_to_fit();
    return true;
  }

  // A node object at p_, by the rules of Decode(Json, TreeNode&).
  bool Node(TreeNode& n) {
    std::uint32_t seen = 0;
    std::optional<std::uint64_t> naive;
    std::optional<std::uint64_t> exclusive;
    // The whole-drive view's facts, by name; absent on nearly every node
    // (no JSON value to build and destroy).
    std::optional<Json> lenient;
    const bool read = Container('}', [&] {
      SkipSpace();
      std::string_view keyView;
      NodeKey key = NodeKey::other;
      if (!MemberKey(key, keyView)) return false;
      // The facts are kept by name, the last value of a key winning (as in
      // the reader); a record key given twice goes to the reader.
      const bool record = key != NodeKey::other && key != NodeKey::lenient;
      if (record) {
        const std::uint32_t bit = 1u << static_cast<unsigned>(key);
        if ((seen & bit) != 0) return false;
        seen |= bit;
      }
      if (*p_ != 'n' || !record) {
        return Member(key, keyView, n, naive, exclusive, lenient);
      }
      // Null is an absent key: the default stays.
      seen &= ~(1u << static_cast<unsigned>(key));
      return Literal("null") && key != NodeKey::name && key != NodeKey::alloc;
    });
    if (!read) return false;
    const auto has = [seen](NodeKey k) {
      return (seen & (1u << static_cast<unsigned>(k))) != 0;
    };
    if (!has(NodeKey::name) || !has(NodeKey::alloc)) return false;
    n.naive = naive.value_or(n.alloc);
    n.exclusive = exclusive.value_or(n.alloc);
    if (lenient) DecodeDiskFacts(*lenient, n);
    return true;
  }

  bool Member(NodeKey key, std::string_view keyView, TreeNode& n,
              std::optional<std::uint64_t>& naive,
              std::optional<std::uint64_t>& exclusive,
              std::optional<Json>& lenient) {
    switch (key) {
      case NodeKey::handle: {
        std::string_view text;
        if (!Text(text, textScratch_)) return false;
        n.handle.emplace(text);
        return true;
      }
      case NodeKey::name: {
        if (At('"')) {
          // Built at its size at once: a name of sixteen bytes or more
          // takes one allocation, not a regrowth.
          std::string_view text;
          if (!Text(text, textScratch_)) return false;
          n.name.assign(text);
          return true;
        }
        if (!At('{')) return false;
        std::optional<Json> form = Captured();
        return form && Decode(*form, n.name).has_value();
      }
      case NodeKey::kind: {
        std::string_view text;
        if (!Text(text, textScratch_)) return false;
        n.kind = NodeKindFromRaw(text).value_or(NodeKind::unknown);
        return true;
      }
      case NodeKey::alloc:
        return Unsigned(n.alloc);
      case NodeKey::logical:
        return Unsigned(n.logical);
      case NodeKey::naive:
        return Unsigned(naive.emplace());
      case NodeKey::exclusive:
        return Unsigned(exclusive.emplace());
      case NodeKey::files:
        return Unsigned(n.files.emplace());
      case NodeKey::dirs:
        return Unsigned(n.dirs.emplace());
      case NodeKey::fid:
        return Unsigned(n.fid.emplace());
      case NodeKey::items:
        return Signed(n.items.emplace());
      case NodeKey::growth:
        return Signed(n.growth.emplace());
      case NodeKey::crtime:
        return Signed(n.crtime.emplace());
      case NodeKey::shared:
        return Boolean(n.sharedFlag.emplace());
      case NodeKey::growthApprox:
        return Boolean(n.growthApprox.emplace());
      case NodeKey::growthUnsure:
        return Boolean(n.growthUnsure.emplace());
      case NodeKey::flags:
        return Flags(n.flags.emplace());
      case NodeKey::children:
        return Children(n.children);
      case NodeKey::other:
        return SkipValue();
      case NodeKey::lenient:
        break;
    }
    std::optional<Json> value = Captured();
    if (!value) return false;
    if (!lenient) lenient.emplace(Json::object());
    (*lenient)[std::string(keyView)] = std::move(*value);
    return true;
  }

  const char* begin_;
  const char* p_;
  const char* end_;
  int depth_ = 0;
  const int maxDepth_;
  bool closed_ = false;  // the last Next() met the closing bracket
  std::string keyText_;
  std::string textScratch_;  // a value's text with escapes decoded
  // The size of the last children's list read, by nesting level (see
  // Children).
  std::vector<std::size_t> sizeAt_;
};

}  // namespace

std::optional<ReplyParts> ReadWellFormedReply(std::string_view line,
                                              int max_depth) {
  return ReplyScanner(line, max_depth).Reply();
}

}  // namespace brevane::kit
