/*
 * Parses one JSON text into a tree while tracking how deeply its containers nest. sax_parse sends
 * each event to BoundedSax, which forwards it to the library's tree builder; a handler that
 * returns false ends the parse. ParseBounded then turns the message the handler kept into an
 * error.
 */
#include "serve/bounded_json.h"

#include <fmt/format.h>

#include <exception>
#include <string>

namespace brevane::serve {
namespace {

using json = nlohmann::json;
using DomParser = nlohmann::detail::json_sax_dom_parser<json>;

// The library's own tree builder, with a depth count in front of it that
// stops the parse at the first container nested too deep.
class BoundedSax {
 public:
  BoundedSax(json& out, int max_depth)
      : dom_(out, /*allow_exceptions=*/false), max_depth_(max_depth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(json::number_integer_t v) {
    return dom_.number_integer(v);
  }
  bool number_unsigned(json::number_unsigned_t v) {
    return dom_.number_unsigned(v);
  }
  bool number_float(json::number_float_t v, const json::string_t& s) {
    return dom_.number_float(v, s);
  }
  bool string(json::string_t& v) { return dom_.string(v); }
  bool binary(json::binary_t& v) { return dom_.binary(v); }
  // Enter comes first, so a container that is too deep never reaches the builder.
  bool start_object(std::size_t n) { return Enter() && dom_.start_object(n); }
  bool key(json::string_t& v) { return dom_.key(v); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return Enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& ex) {
    error_ = ex.what();
    // The library prefixes its messages with "[json.exception.parse_error.101]
    // ".
    if (auto at = error_.find("] "); at != std::string::npos) {
      error_.erase(0, at + 2);
    }
    return false;
  }

  const std::string& error() const { return error_; }

 private:
  // Counts open containers, not their total, because the end handlers lower depth_ again. With
  // max_depth_ 2, [[1],[2]] passes, while the third bracket of [[[ raises the count to 3 and stops
  // the parse.
  bool Enter() {
    if (++depth_ > max_depth_) {
      error_ = fmt::format("nesting deeper than {} levels", max_depth_);
      return false;
    }
    return true;
  }

  DomParser dom_;
  int max_depth_;
  int depth_ = 0;
  std::string error_;
};

}  // namespace

Result<json> ParseBounded(std::string_view text, int max_depth) {
  json out;
  BoundedSax sax(out, max_depth);
  try {
    // Strict mode also refuses text left over after the first value, such as a second object.
    const bool ok = json::sax_parse(text.begin(), text.end(), &sax,
                                    json::input_format_t::json,
                                    /*strict=*/true);
    if (!ok) {
      // The fallback covers a parse that stopped without leaving a message.
      return Fail(sax.error().empty() ? std::string("invalid JSON")
                                      : sax.error());
    }
  } catch (const std::exception& e) {
    // Standard exceptions thrown during the parse become an ordinary failure for the caller.
    return Fail(e.what());
  }
  if (out.is_discarded()) return Fail("invalid JSON");
  return out;
}

}  // namespace brevane::serve
