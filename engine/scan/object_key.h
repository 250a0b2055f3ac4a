// A shared object's key together with its kind, as a hash-map key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "account/key.h"

namespace brevane::scan {

struct objectKey {
  account::Key key;
  std::uint8_t kind = 0;
  bool operator==(const objectKey&) const = default;
};
struct objectKeyHash {
  std::size_t operator()(const objectKey& k) const {
    std::uint64_t h = k.key.A * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k.key.B) + 0x7F4A7C159E3779B9ull +
         (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ k.kind);
  }
};

}  // namespace brevane::scan
