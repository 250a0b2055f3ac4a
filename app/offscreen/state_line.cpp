/*
 * Walks a JSON value recursively and appends its text to one string that every level shares.
 * Objects, arrays, strings and floats have their own cases; the other types are printed by the
 * library's own dump.
 */
#include "app/offscreen/state_line.h"

#include <cmath>
#include <string_view>

namespace brevane::ui::Offscreen {
namespace {

void Write(const kit::Json& value, std::string& out) {
  switch (value.type()) {
    case kit::Json::value_t::object: {
      // nlohmann's object keeps its keys sorted.
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ',';
        first = false;
        // A key goes through the string case, so it gets the same quoting, replacement and slash
        // escape as any value.
        Write(kit::Json(key), out);
        out += ':';
        Write(item, out);
      }
      out += '}';
      return;
    }
    case kit::Json::value_t::array: {
      out += '[';
      for (std::size_t i = 0; i < value.size(); ++i) {
        if (i > 0) out += ',';
        Write(value[i], out);
      }
      out += ']';
      return;
    }
    case kit::Json::value_t::string: {
      const std::string text =
          value.dump(-1, ' ', false, kit::Json::error_handler_t::replace);
      // dump has already added the quotes and escapes but leaves a slash bare, so a/b comes out as
      // "a\/b".
      for (char c : text) {
        if (c == '/') out += '\\';
        out += c;
      }
      return;
    }
    case kit::Json::value_t::number_float: {
      // A whole number reads back the same without its ".0".
      const double d = value.get<double>();
      // Below 1e15 the cast to long long is exact and cannot overflow. 2.0 prints as 2; 2.5 and
      // 1e15 go on to dump.
      if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15) {
        out += std::to_string(static_cast<long long>(d));
        return;
      }
      out += value.dump();
      return;
    }
    default:
      out += value.dump();
  }
}

}  // namespace

std::string stateLine(const kit::Json& value) {
  std::string out;
  Write(value, out);
  return out;
}

}  // namespace brevane::ui::Offscreen
