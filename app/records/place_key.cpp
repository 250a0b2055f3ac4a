#include "app/records/place_key.h"

#include <algorithm>

#include "cli/names.h"

namespace brevane::kit {
namespace {

// Printable ASCII is plain without a look at its UTF-8: nearly every name
// is, and the full check decodes each character.
bool printableASCII(std::string_view bytes) {
  return std::ranges::all_of(bytes, [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x20 && b < 0x7F;
  });
}

}  // namespace

void appendPlaceKey(std::string& out, NodeKind kind,
                    std::string_view nameBytes) {
  out += rawValue(kind);
  if (printableASCII(nameBytes) || cli::IsPlainName(nameBytes)) {
    out += ':';
    out += nameBytes;
  } else {
    out += '#';
    out += cli::Base64(nameBytes);
  }
}

std::string placeKey(NodeKind kind, std::string_view nameBytes) {
  std::string key;
  key.reserve(rawValue(kind).size() + 1 + nameBytes.size());
  appendPlaceKey(key, kind, nameBytes);
  return key;
}

}  // namespace brevane::kit
