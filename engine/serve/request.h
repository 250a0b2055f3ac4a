// One request line of the serve protocol, decoded. Every key is optional;
// a key given as JSON null counts as absent, keys the record does not name
// are ignored, and a known key of the wrong JSON type makes the whole line
// a bad request. Keys match exactly, letter case included.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/error.h"

namespace brevane::serve {

// The deepest nesting of arrays and objects a request line may hold. A
// request needs 2 (the object, and a list or name value inside it); the
// rest leaves room for ids that are objects of the client's own.
inline constexpr int kMaxRequestDepth = 16;

struct Request {
  // Any JSON value, held as its compact text (serve/request_id.h) and
  // echoed in the reply as it came; "null" when absent.
  std::string id = "null";
  std::string op;
  std::string h;     // node handle "INDEX:NODE"
  std::string root;  // text, or a {"b64": ...} name value decoded to bytes
  std::string path;  // the same
  std::optional<std::int64_t> rings;
  std::optional<double> min_fraction;
  std::string base;
  std::optional<std::int64_t> generation;
  std::string index;
  std::string base_index;
  std::string window;
  std::int64_t points = 0;
  std::string throttle;
  bool incremental = false;
  std::string at;
  bool disk = false;
  std::vector<std::string> allow;
};

// Decodes one request line (already trimmed). The error text is the
// decoder's description of the fault, without the "bad request: " prefix.
Result<Request> DecodeRequest(std::string_view line);

}  // namespace brevane::serve
