// The app's update controller in the least form the model needs: its
// state, read by updateBusy. Until the app updates itself it never
// installs; the self-update work gives it its other states and its work.
#pragma once

namespace brevane::model {

class UpdateController {
 public:
  enum class State { idle, installing };

  // The one controller of the running app.
  static UpdateController& shared() {
    static UpdateController controller;
    return controller;
  }

  State state = State::idle;
};

}  // namespace brevane::model
