/*
 * Turns a bundle manifest into text and back, accepting only the one spelling that the encoder
 * would produce. Parsing runs line by line: five fixed header lines first, then one entry per
 * line, each checked by itself and against the entry before it. Only when all entries are known
 * are the links followed through one another, since a link may pass through an entry listed later.
 * Errors carry the number of the line they concern.
 */
#include "codesig/manifest.h"

#include <fmt/format.h>

#include <charconv>

#include "codesig/links.h"

namespace brevane::codesig {
namespace {

constexpr std::string_view kMagic = "brevane-bundle-manifest 1";
// 04000 is setuid and 02000 is setgid. The sticky bit, 01000, is not in the mask, so a mode such
// as 1755 is accepted.
constexpr std::uint32_t kSetIDBits = 06000;
// Must match the numbered cases in ParseManifest, which also uses it to turn an entry's index back
// into a line number.
constexpr std::size_t kHeaderLines = 5;

// EscapeName and UnescapeName both decide by this test, which keeps them exact inverses. "%" is
// left out because it starts an escape.
bool Plain(unsigned char c) { return c >= '!' && c <= '~' && c != '%'; }

// Lower-case digits give -1 on purpose: "%0a" would be a second spelling of "%0A".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Keeps empty fields, so doubled or trailing blanks change the count and the line is refused: "d
// x" gives "d", "" and "x". Even an empty line yields one field, so f[0] always exists for the
// callers. The views point into line.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at <= line.size()) {
    std::size_t blank = line.find(' ', at);
    if (blank == std::string_view::npos) blank = line.size();
    out.push_back(line.substr(at, blank - at));
    at = blank + 1;
  }
  return out;
}

template <class T>
bool ParseNumber(std::string_view text, T& out, int base) {
  if (text.empty()) return false;
  // from_chars skips no blanks and takes no "+", and for the unsigned types used here no "-".
  // Comparing end with the end of the text refuses trailing characters, and ec reports overflow.
  auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && end == text.data() + text.size();
}

// Permission bits: exactly four octal digits, as the manifest writes them.
bool ParseMode(std::string_view text, std::uint32_t& out) {
  if (text.size() != 4) return false;
  for (char c : text) {
    if (c < '0' || c > '7') return false;
  }
  return ParseNumber(text, out, 8);
}

// A decimal number without a leading zero (0 itself is "0").
bool ParseSize(std::string_view text, std::uint64_t& out) {
  if (text.size() > 1 && text.front() == '0') return false;
  return ParseNumber(text, out, 10);
}

bool IsHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A relative path whose elements are all real names; "." alone is the
// bundle folder.
bool CleanRelative(std::string_view path) {
  if (path == ".") return true;
  if (path.empty() || path.front() == '/' || path.back() == '/') return false;
  std::size_t at = 0;
  // The loop runs while at <= size so that the last element, which has no slash after it, is
  // checked too. For "a/../b" the parts are "a" and "..", and the second one ends it.
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(at, slash - at);
    if (part.empty() || part == "." || part == "..") return false;
    at = slash + 1;
  }
  return true;
}

// The field order and padding must stay in step with ParseEntry. A link's line has no mode, so a
// mode set on a link entry is not written.
std::string FormatEntry(const Entry& e) {
  switch (e.kind) {
    case Entry::Kind::Folder:
      return fmt::format("d {:04o} {}\n", e.mode, EscapeName(e.path));
    case Entry::Kind::File:
      return fmt::format("f {:04o} {} {} {}\n", e.mode, e.size, e.sha256,
                         EscapeName(e.path));
    case Entry::Kind::Link:
      return fmt::format("l {} {}\n", EscapeName(e.target), EscapeName(e.path));
  }
  return {};
}

// The record letter and the field count are tested together, so each branch indexes only fields
// that exist. Fields that a kind does not have keep their defaults, which lets a parsed entry
// compare equal to the encoded one.
Result<Entry> ParseEntry(std::string_view line) {
  const auto f = Fields(line);
  Entry e;
  auto name = [](std::string_view text, std::string& out) {
    auto raw = UnescapeName(text);
    if (!raw) return false;
    out = std::move(*raw);
    return true;
  };
  if (f[0] == "d" && f.size() == 3) {
    e.kind = Entry::Kind::Folder;
    if (!ParseMode(f[1], e.mode)) return Fail("bad mode");
    if (!name(f[2], e.path)) return Fail("bad name");
  } else if (f[0] == "f" && f.size() == 5) {
    e.kind = Entry::Kind::File;
    if (!ParseMode(f[1], e.mode)) return Fail("bad mode");
    if (!ParseSize(f[2], e.size)) return Fail("bad size");
    if (!IsHexDigest(f[3])) return Fail("bad digest");
    e.sha256 = std::string(f[3]);
    if (!name(f[4], e.path)) return Fail("bad name");
  } else if (f[0] == "l" && f.size() == 3) {
    e.kind = Entry::Kind::Link;
    if (!name(f[1], e.target)) return Fail("bad link target");
    if (!name(f[2], e.path)) return Fail("bad name");
    // A check on the text alone, which refuses absolute targets and plain climbs at the link's own
    // line. It cannot see what other links do to the path; ParseManifest follows those at the end.
    if (!LinkStaysInside(e.path, e.target)) {
      return Fail("link leaves the bundle");
    }
  } else {
    return Fail("not an entry");
  }
  if (e.mode > 07777 || (e.mode & kSetIDBits) != 0) {
    return Fail("setuid, setgid or bad mode");
  }
  if (!CleanRelative(e.path)) return Fail("bad path");
  if (InSignatureFolder(e.path)) {
    return Fail("lists the signature folder, which holds only the manifest");
  }
  return e;
}

}  // namespace

bool InSignatureFolder(std::string_view path) {
  constexpr std::string_view folder = kSignatureFolder;
  // The character after the prefix must be a slash, or "Contents/Signature2" would count as part
  // of the folder.
  return path.starts_with(folder) &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string EscapeName(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (unsigned char c : raw) {
    if (Plain(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

std::optional<std::string> UnescapeName(std::string_view text) {
  // No name, header value or link target in a manifest may be empty.
  if (text.empty()) return std::nullopt;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = text[i];
    if (c == '%') {
      // Both digits must lie inside the text: for "%4", i is 0 and the size 2, so 0 + 2 >= 2
      // refuses it before text[2] is read.
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = HexValue(text[i + 1]);
      const int lo = HexValue(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      const unsigned char byte = static_cast<unsigned char>(hi * 16 + lo);
      // One spelling per name: a byte that needs no escape has none.
      if (Plain(byte)) return std::nullopt;
      out.push_back(static_cast<char>(byte));
      i += 2;
    } else if (Plain(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

bool LinkStaysInside(std::string_view path, std::string_view target) {
  if (target.empty() || target.front() == '/') return false;
  // Depth of the link's folder below the bundle, then walk the target.
  long depth = 0;
  if (path != ".") {
    for (char c : path) depth += c == '/';
  } else {
    return false;  // the bundle itself is never a link
  }
  std::size_t at = 0;
  while (at <= target.size()) {
    std::size_t slash = target.find('/', at);
    if (slash == std::string_view::npos) slash = target.size();
    std::string_view part = target.substr(at, slash - at);
    if (part == "..") {
      // Tested at every step, not at the end: a target that climbs out and comes back in by name
      // is refused as well.
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    at = slash + 1;
  }
  return true;
}

// Writes the entries in the order given and checks nothing; the caller must have them sorted by
// path and unique, or ParseManifest will refuse the text.
std::string EncodeManifest(const Manifest& m) {
  std::string out;
  out += kMagic;
  out += "\nkey " + EncodeBase64(m.key);
  out += "\nbundle-id " + EscapeName(m.bundle_id);
  out += "\nversion " + EscapeName(m.version);
  out += "\nbuild " + EscapeName(m.build);
  out += "\n";
  for (const Entry& e : m.entries) out += FormatEntry(e);
  return out;
}

Result<Manifest> ParseManifest(std::string_view text) {
  Manifest m;
  std::size_t line_no = 0;
  // Captures line_no by reference, so a message names the line current at the time of the call.
  auto bad = [&line_no](std::string_view what) {
    return Fail(fmt::format("manifest line {}: {}", line_no, what));
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    ++line_no;
    if (nl == std::string_view::npos) return bad("no line feed at the end");
    const std::string_view line = text.substr(at, nl - at);
    at = nl + 1;
    // Returns a value on failure and nothing on success, so a true result in the cases below means
    // a bad line. A blank inside a value has to arrive as %20, or the field count is wrong.
    auto header = [&](std::string_view word,
                      std::string& out) -> std::optional<std::string_view> {
      const auto f = Fields(line);
      if (f.size() != 2 || f[0] != word) return word;
      auto raw = UnescapeName(f[1]);
      if (!raw) return word;
      out = std::move(*raw);
      return std::nullopt;
    };
    std::string value;
    switch (line_no) {
      case 1:
        if (line != kMagic) return bad("not a bundle manifest");
        // This continue belongs to the while loop: a header line never falls through to ParseEntry
        // below.
        continue;
      case 2: {
        if (header("key", value)) return bad("bad key");
        auto key = DecodePublicKey(value);
        if (!key) return bad("bad key");
        m.key = *key;
        continue;
      }
      case 3:
        if (header("bundle-id", m.bundle_id)) return bad("bad bundle-id");
        continue;
      case 4:
        if (header("version", m.version)) return bad("bad version");
        continue;
      case 5:
        if (header("build", m.build)) return bad("bad build");
        continue;
      default:
        break;
    }
    auto entry = ParseEntry(line);
    if (!entry) return bad(entry.error().message());
    // Strictly less, so a repeated path fails like a misplaced one. The raw bytes are compared,
    // not the escaped text: "a b" comes before "a!b", although "a%20b" would sort after it.
    if (!m.entries.empty() && !(m.entries.back().path < entry->path)) {
      return bad("entries out of order or repeated");
    }
    m.entries.push_back(std::move(*entry));
  }
  if (line_no < kHeaderLines) return bad("header incomplete");
  if (const auto link = LinkLeavingBundle(m.entries)) {
    line_no = kHeaderLines + *link + 1;
    return bad("link leaves the bundle");
  }
  return m;
}

}  // namespace brevane::codesig
