/*
 * Reads single JSON values into C++ scalars and holds the untemplated part of Fields. Each scalar
 * overload checks the value before it writes, so a failed read leaves out as it was.
 */
#include "app/records/decode.h"

#include <limits>

namespace brevane::kit {

Status Decode(const Json& value, std::int64_t& out) {
  // Asked first because is_number_integer is true for unsigned values too. Values above
  // 9223372036854775807 don't fit and fail.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u >
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return Fail("integer out of range");
    }
    out = static_cast<std::int64_t>(u);
    return {};
  }
  if (!value.is_number_integer()) return Fail("expected an integer");
  out = value.get<std::int64_t>();
  return {};
}

Status Decode(const Json& value, std::uint64_t& out) {
  if (value.is_number_unsigned()) {
    out = value.get<std::uint64_t>();
    return {};
  }
  // The parser stores non-negative integers as unsigned, so a signed one from parsed text is
  // negative.
  if (value.is_number_integer()) return Fail("negative unsigned integer");
  return Fail("expected an unsigned integer");
}

Status Decode(const Json& value, double& out) {
  // Integers pass too: 2 reads as 2.0.
  if (!value.is_number()) return Fail("expected a number");
  out = value.get<double>();
  return {};
}

Status Decode(const Json& value, bool& out) {
  if (!value.is_boolean()) return Fail("expected a boolean");
  out = value.get<bool>();
  return {};
}

Status Decode(const Json& value, std::string& out) {
  if (!value.is_string()) return Fail("expected a string");
  out = value.get_ref<const std::string&>();
  return {};
}

Status ExpectObject(const Json& value) {
  if (!value.is_object()) return Fail("expected an object");
  return {};
}

Status Fields::status() const {
  if (error_) return std::unexpected(*error_);
  return {};
}

const Json* Fields::Find(const char* key) const {
  const auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

Fields& Fields::Failed(const char* key, const Error& error) {
  // Wrapping at each level of nesting builds the key path from the inside out.
  error_ = error.Wrap(key);
  return *this;
}

}  // namespace brevane::kit
