// Reading the engine's JSON into typed records. Every record names the keys
// it reads and how each is treated:
// - strict: absent or null leaves the field absent (or its default); any
//   other value that does not decode fails the whole record;
// - required: like strict, but absent or null fails the record too;
// - lenient: absent, null or any value that does not decode leaves the
//   field absent, and the rest of the record still decodes.
// Integer fields take JSON integers in their range only: no fractions (not
// even 2.0), no negative numbers for unsigned fields. A failure names the
// key path ("node: children: alloc: expected an unsigned integer") so a
// dropped reply can say why.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"

namespace brevane::kit {

using Json = nlohmann::json;

Status Decode(const Json& value, std::int64_t& out);
Status Decode(const Json& value, std::uint64_t& out);
Status Decode(const Json& value, double& out);
Status Decode(const Json& value, bool& out);
Status Decode(const Json& value, std::string& out);

template <class T>
Status Decode(const Json& value, std::vector<T>& out);
template <class T>
Status Decode(const Json& value, std::map<std::string, T>& out);

// The record must be a JSON object; otherwise "expected an object".
Status ExpectObject(const Json& value);

// Reads the keys of one JSON object; the first failure is kept and every
// later read is skipped, so a record's decoder is a plain list of reads.
class Fields {
 public:
  // value must be an object (ExpectObject first).
  explicit Fields(const Json& value) : object_(value) {}

  // Absent or null: out stays empty.
  template <class T>
  Fields& strict(const char* key, std::optional<T>& out) {
    if (error_) return *this;
    const Json* v = Find(key);
    if (v == nullptr) return *this;
    T value{};
    if (Status s = Decode(*v, value); !s) return Failed(key, s.error());
    out = std::move(value);
    return *this;
  }
  // Absent or null: out keeps the default it holds.
  template <class T>
  Fields& strictOr(const char* key, T& out) {
    if (error_) return *this;
    const Json* v = Find(key);
    if (v == nullptr) return *this;
    if (Status s = Decode(*v, out); !s) return Failed(key, s.error());
    return *this;
  }
  // Absent or null fails with "<key>: missing".
  template <class T>
  Fields& required(const char* key, T& out) {
    if (error_) return *this;
    const Json* v = Find(key);
    if (v == nullptr) return Failed(key, Error("missing"));
    if (Status s = Decode(*v, out); !s) return Failed(key, s.error());
    return *this;
  }
  // Any failure leaves out empty.
  template <class T>
  Fields& lenient(const char* key, std::optional<T>& out) {
    if (error_) return *this;
    const Json* v = Find(key);
    if (v == nullptr) return *this;
    T value{};
    if (Decode(*v, value)) out = std::move(value);
    return *this;
  }

  // The first failure, if any.
  Status status() const;

 private:
  // The key's value; nullptr when absent or null.
  const Json* Find(const char* key) const;
  Fields& Failed(const char* key, const Error& error);

  const Json& object_;
  std::optional<Error> error_;
};

// A record decoded from a JSON value through its Decode overload.
template <class T>
Result<T> DecodeAs(const Json& value) {
  T out{};
  if (Status s = Decode(value, out); !s) return std::unexpected(s.error());
  return out;
}

template <class T>
Status Decode(const Json& value, std::vector<T>& out) {
  if (!value.is_array()) return Fail("expected a list");
  out.clear();
  out.reserve(value.size());
  std::size_t i = 0;
  for (const Json& element : value) {
    T item{};
    if (Status s = Decode(element, item); !s) {
      return Fail(s.error().Wrap("[" + std::to_string(i) + "]"));
    }
    out.push_back(std::move(item));
    ++i;
  }
  return {};
}

template <class T>
Status Decode(const Json& value, std::map<std::string, T>& out) {
  if (Status s = ExpectObject(value); !s) return s;
  out.clear();
  for (const auto& [key, element] : value.items()) {
    T item{};
    if (Status s = Decode(element, item); !s) {
      return Fail(s.error().Wrap(key));
    }
    out.emplace(key, std::move(item));
  }
  return {};
}

}  // namespace brevane::kit
