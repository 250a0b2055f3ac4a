// The privacy and background-watch state the model holds. On this platform
// nothing asks for consent (the access state is "granted" and known), so
// these are the least forms the model needs: the settings-and-permissions
// work replaces each one in this file.
#pragma once

#include <optional>
#include <string>

namespace brevane::model {

// The background-watch controller.
struct AgentController {
  // A state of the background-watch card forced for an off-screen render:
  // whether the card offers itself, and the agent's status it shows.
  struct Preview {
    bool card = false;
    std::optional<std::string> status;
    friend bool operator==(const Preview&, const Preview&) = default;
  };

  bool busy = false;
  // Keeps background watching from being turned on while a decision runs.
  bool held = false;
  // Set only by a render that shows the card; the main window shows the
  // card off screen only then.
  std::optional<Preview> preview;
};

// Where the permissions review stands.
struct PrivacyReview {
  bool atFullDiskAccess = false;
};

// The drag helper of the full-disk-access step.
struct FDADragHelper {
  bool shown = false;
  friend bool operator==(const FDADragHelper&, const FDADragHelper&) = default;
};

struct FDADragPanelController {};

// The user's remembered privacy answers. Nothing is ever undecided here,
// so a decision never holds up a rescan.
struct PrivacyMemory {
  bool undecided() const { return false; }
};

}  // namespace brevane::model
