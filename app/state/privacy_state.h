// The privacy state the model holds beyond the privacy package's values
// (app/privacy): its interface to the Full Disk Access drag panel, which a
// view implements (the model uses QtCore only).
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace brevane::model {

class FDADragPanelController {
 public:
  virtual ~FDADragPanelController() = default;
  // Floats the panel with the app's tile and, when given, the agent's.
  virtual void show(const std::string& appPath,
                    const std::optional<std::string>& agentPath) = 0;
  // Orders the panel out; onClose is not called.
  virtual void hide() = 0;
  // Called when the user closes the panel.
  std::function<void()> onClose;
};

}  // namespace brevane::model
