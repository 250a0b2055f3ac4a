// Opening a folder once, as the permissions review does to make a system
// that guards folders ask its question. Only the system's refusal is an
// answer about permission: a folder that is gone or fails to read says
// nothing of what the user allowed.
#pragma once

#include <string>

namespace brevane::kit {

struct FolderOpening {
  enum class Outcome { opened, refused, failed };
  Outcome outcome = Outcome::opened;
  std::string error;  // the system's words, for failed and refused
  friend bool operator==(const FolderOpening&, const FolderOpening&) = default;
};

// Opens the directory and closes it at once. Blocks until the system has
// answered; call it off the main thread.
FolderOpening OpenFolderOnce(const std::string& path);

}  // namespace brevane::kit
