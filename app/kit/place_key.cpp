/*
 * Spells a node's kind and name as one key; ':' marks plain bytes and '#' marks Base64.
 */
#include "kit/place_key.h"

#include "cli/names.h"

namespace brevane::kit {

std::string placeKey(NodeKind kind, std::string_view nameBytes) {
  std::string key(rawValue(kind));
  if (cli::IsPlainName(nameBytes)) {
    key += ':';
    key += nameBytes;
  } else {
    key += '#';
    key += cli::Base64(nameBytes);
  }
  return key;
}

}  // namespace brevane::kit
