/*
 * Streams a text as itself and a missing one as nullopt.
 */
#include "app/tree/optional_text.h"

#include <ostream>

namespace brevane::kit {

std::ostream& operator<<(std::ostream& out, const OptionalText& text) {
  if (!text) return out << "nullopt";
  return out << *text;
}

}  // namespace brevane::kit
