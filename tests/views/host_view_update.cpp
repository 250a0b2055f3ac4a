// The main window with its update banner in each state, over the real
// engine (--root DIR): BREVANE_HOST_UPDATE picks the state (available,
// installing, failed, uptodate; available by default). The banner's
// buttons act on the app's update controller, whose install fails at
// once here, so pressing Install shows the failure layout.
#include <QVBoxLayout>
#include <cstdlib>

#include "app/state/update_controller.h"
#include "app/ui/main/main_view.h"
#include "host_model.h"
#include "host_views.h"

namespace brevane::views {
namespace {

using State = model::UpdateController::State;

State HostUpdateState() {
  kit::AppcastEntry entry =
      kit::AppcastEntry::staged("app.brevane.Brevane", "2.0", 200);
  entry.notesMD =
      "Scans are faster on large folders.\nThe forecast reads its trend "
      "from a longer window and says so in its caption, so a week of quiet "
      "no longer hides a month of growth.\nA third line.\nA fourth line.\n"
      "A fifth line the banner cuts.";
  const char* which = std::getenv("BREVANE_HOST_UPDATE");
  const std::string name = which != nullptr ? which : "available";
  if (name == "installing") return State::installing(entry);
  if (name == "failed") {
    return State::failed(
        "The update could not be installed: tar failed: <b>not</b> gzip");
  }
  if (name == "uptodate") return State::upToDate();
  return State::available(entry);
}

class UpdateHost : public QWidget {
 public:
  explicit UpdateHost(const HostOptions& options)
      : model_(StartHostModel(options)) {
    model::UpdateController::Work work;
    work.running = {"app.brevane.Brevane", "1.0", 100};
    work.install = [](const kit::AppcastEntry&) {
      return kit::UpdateResult<void>(
          kit::Refuse(kit::UpdateError::install("this host installs nothing")));
    };
    model::UpdateController::shared().setWork(work);
    model::UpdateController::shared().setState(HostUpdateState());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ui::MainView(*model_, true, ui::ViewEnv{}, this));
  }

 private:
  std::unique_ptr<model::AppModel> model_;
};

const bool updateRegistered =
    RegisterHostView("update", [](const HostOptions& options) {
      return std::make_unique<UpdateHost>(options);
    });

}  // namespace
}  // namespace brevane::views
