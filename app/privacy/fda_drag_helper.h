// When the Full Disk Access drag panel shows: from the moment the system's
// settings are opened until the next event of any other kind. With its
// texts; the panel itself is a view.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace brevane::kit {

class FDADragHelper {
 public:
  enum class Event { settingsOpened, granted, reviewClosed, closed, leftStep };

  static constexpr char kTitle[] = "Drag Brevane into the list";
  static constexpr char kOrPlus[] =
      "Or click + and choose Brevane in Applications.";
  static constexpr char kAgentLine[] = "Background scans run this copy:";
  static constexpr char kAgentName[] = "brevane, the background agent";
  static constexpr char kTileCaption[] = "Runs under your account";
  static constexpr char kSizesOnly[] =
      "Brevane reads sizes only, never contents.";

  bool shown() const { return shown_; }
  // Applies the event; whether shown changed. The model opens the panel
  // when it changed to shown and closes it when it changed to hidden.
  bool handle(Event event);

  // The file when the predicate holds for its path, else none.
  static std::optional<std::string> fileToDrag(
      const std::string& path,
      const std::function<bool(const std::string&)>& exists);

  friend bool operator==(const FDADragHelper&, const FDADragHelper&) = default;

 private:
  bool shown_ = false;
};

}  // namespace brevane::kit
