/*
 * Reads three comma-separated byte counts into a Volume, rejecting the whole text on the first
 * deviation.
 */
#include "ledger/fake_volume.h"

#include <charconv>
#include <cstdint>

namespace brevane::ledger {

std::optional<Volume> ParseFakeVolume(std::string_view text) {
  std::uint64_t v[3];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != ',') return std::nullopt;
      ++p;
    }
    auto [next, ec] = std::from_chars(p, end, v[i]);
    if (ec != std::errc() || next == p) return std::nullopt;
    p = next;
  }
  // Leftover text fails here, as does a broken order: "100,50,60" has more available than free.
  if (p != end || v[1] > v[0] || v[2] > v[1]) return std::nullopt;
  Volume out;
  out.Capacity = v[0];
  out.Free = v[1];
  out.Avail = v[2];
  return out;
}

}  // namespace brevane::ledger
