// The engine's JSON output. Every document goes through DumpJSON, which
// writes:
//  - objects of nlohmann::json (key/value tables) with keys in ascending
//    byte order, and of nlohmann::ordered_json (records) in field order;
//  - '<', '>', '&', U+2028 and U+2029 inside strings as \u escapes, so a
//    document can be embedded in HTML or a script unchanged;
//  - bytes of a string that are not valid UTF-8 as \ufffd: writing never
//    fails or throws (names that must survive byte for byte go through
//    encodeName instead);
//  - floating-point numbers in their shortest exact form ("1", "0.25",
//    "1e+21"; infinities and NaN, which JSON lacks, as null).
#pragma once

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "cli/time.h"
#include "errors/error.h"

namespace brevane::cli {

// Compact, or with two-space indentation when indent is true.
std::string DumpJSON(const nlohmann::json& value, bool indent = false);

// A value holding compact JSON text written by these rules (a JSONStream
// into a string), which DumpJSON copies into its document unchanged: a
// large part of a reply is written straight to text instead of being
// built value by value. Hand it no other text.
nlohmann::json RawJSON(std::string_view text);
// Replaces every RawJSON value inside value by the value its text holds,
// for callers that read such a reply instead of writing it out.
void ExpandRawJSON(nlohmann::json& value);
std::string DumpJSON(const nlohmann::ordered_json& value, bool indent = false);

// DumpJSON, compact, of an object whose top-level member `key` (when it
// has one) is written as the JSON text `raw`: a value the library cannot
// hold exactly (an integer beyond 64 bits, 1e400) that must be written as
// it came. The caller vouches that raw is one compact JSON value.
std::string DumpJSONWithRaw(const nlohmann::json& value, std::string_view key,
                            std::string_view raw);

// Indented output indents a line two spaces per level of nesting, up to
// this many levels; deeper lines stay there, so that a document nested
// thousands of levels deep (a tree printed down a chain of folders) grows
// with its depth rather than with the square of it.
inline constexpr int kMaxIndent = 32;

// The value with two-space indentation and a final newline, flushed.
Status WriteJSON(std::FILE* out, const nlohmann::json& value);
Status WriteJSON(std::FILE* out, const nlohmann::ordered_json& value);

// Writes one document piece by piece, exactly as WriteJSON would write it
// whole, through a buffer of bounded size: for documents too large to
// build in memory (a scan's tree printed to any depth). Containers are
// opened and closed by the caller; Value writes any value whole at the
// current place. Inside an object every Value or Begin* follows a Key.
class JSONStream {
 public:
  // Compact, or with two-space indentation.
  JSONStream(std::FILE* out, bool indent);
  // Compact, appended to text (which outlives the stream); Finish is not
  // called.
  explicit JSONStream(std::string& text);
  JSONStream(const JSONStream&) = delete;
  JSONStream& operator=(const JSONStream&) = delete;

  void BeginObject();
  void BeginArray();
  void End();  // of the innermost open object or array
  void Key(std::string_view key);
  void Value(const nlohmann::json& value);
  void Value(const nlohmann::ordered_json& value);
  // Scalars, written without building a value first.
  void String(std::string_view text);
  void Unsigned(std::uint64_t n);
  void Signed(std::int64_t n);
  void Bool(bool b);

  // Writes the final newline and flushes; the first write error, if any.
  Status Finish();
  // The first write error so far.
  Status Err() const;

 private:
  void Place();  // the separator and line break before a value
  void Begin(char open, char close);
  void Spill(bool force);

  std::FILE* out_;
  bool indent_;
  std::string own_;
  std::string& buf_;  // own_, or the text written into
  struct container {
    char close;    // '}' or ']'
    bool members;  // one has been written
  };
  std::vector<container> open_;
  bool afterKey_ = false;
  std::optional<Error> err_;
};

// WriteJSON to standard output.
Status printJSON(const nlohmann::json& value);
Status printJSON(const nlohmann::ordered_json& value);

// Sets obj[key] to t as whole-second UTC RFC 3339 and obj[key + "_age_s"]
// to the whole seconds from t to now, truncated toward zero (negative when
// t lies ahead of now).
template <class Json>
void withTime(Json& obj, const std::string& key, Time t, Time now) {
  obj[key] = FormatRFC3339(t);
  obj[key + "_age_s"] =
      std::chrono::duration_cast<std::chrono::seconds>(now - t).count();
}

}  // namespace brevane::cli
