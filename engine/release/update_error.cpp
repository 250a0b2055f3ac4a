/*
 * Turns an update error into the sentence the user reads, chosen by its kind.
 */
#include "release/update_error.h"

namespace brevane::kit {

std::string UpdateError::description() const {
  // Without a default label the compiler can warn about a new Kind that has no sentence here;
  // mustMove ignores text.
  switch (kind) {
    case Kind::feed:
      return "Couldn't check for updates: " + text;
    case Kind::verification:
      return "The update failed verification and was not installed: " + text;
    case Kind::notWritable:
      return "Brevane can't write to " + text +
             ", so it can't update itself there. Move it to your "
             "Applications folder, or update it by hand.";
    case Kind::install:
      return "The update could not be installed: " + text;
    case Kind::mustMove:
      return "Move Brevane to your Applications folder to install updates.";
  }
  return text;
}

}  // namespace brevane::kit
