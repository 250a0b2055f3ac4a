#include "app/records/place_key.h"

#include "app/records/printable_ascii.h"
#include "cli/names.h"

namespace brevane::kit {

void appendPlaceKey(std::string& out, NodeKind kind,
                    std::string_view nameBytes) {
  out += rawValue(kind);
  // Printable ASCII is plain without a look at its UTF-8: nearly every
  // name is, and the full check decodes each character.
  if (PrintableASCII(nameBytes) || cli::IsPlainName(nameBytes)) {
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
