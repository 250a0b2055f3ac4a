/*
 * Fills in the model's surroundings, builds what depends on them and carries the writes to its
 * published fields. Most setters go through publish, which stores the value and then emits the
 * change signal; focus, scan and review store and emit by themselves because each has an extra
 * step tied to the change. Directly connected slots run inside the emit, before the setter
 * returns, so the order around it matters. Tree, transition and scan move drop the frame plan
 * first, while stops and history call followClock last.
 */
#include "app/model/app_model.h"

#include <QCoreApplication>
#include <utility>

#include "app/bundle/bundle.h"
#include "app/bundle/update_log.h"

namespace brevane::model {

namespace {
// A function-local static, so it exists from the first use on. The QPointer does not own the model
// and turns null when the model is destroyed.
QPointer<AppModel>& sharedModel() {
  static QPointer<AppModel> model;
  return model;
}
}  // namespace

// Works on its own copy and replaces only what is empty, so a test can set one member and get the
// running app's values for the rest. The order counts: env is settled before defaults, whose file
// is looked up through it.
AppModel::Surroundings AppModel::Surroundings::complete(Surroundings given) {
  if (!given.clock) given.clock = std::make_shared<SystemClock>();
  if (!given.env) given.env = kit::processEnv;
  if (!given.defaults) {
    given.defaults = std::make_shared<kit::UserDefaults>(
        kit::UserDefaults::defaultFile(given.env));
  }
  if (!given.release) given.release = ui::Bundle::current().isRelease();
  // An empty list means "not given", so a caller cannot ask for no arguments while an application
  // object exists. Without one, the list stays empty.
  if (given.arguments.empty() && QCoreApplication::instance() != nullptr) {
    for (const QString& arg : QCoreApplication::arguments()) {
      given.arguments.push_back(arg.toStdString());
    }
  }
  return given;
}

AppModel::AppModel(std::shared_ptr<EngineLink> link, std::string root,
                   Surroundings surroundings, QObject* parent)
    : QObject(parent),
      engine(std::move(link)),
      root_(std::move(root)),
      surroundings_(Surroundings::complete(std::move(surroundings))) {
  // Everything from here on reads surroundings_, not the parameter, which was moved from and may
  // have had empty members.
  historyNow = surroundings_.clock->now();
  agent = std::make_shared<AgentController>(
      kit::CLIInstaller::helper(ui::Bundle::current(), surroundings_.env),
      surroundings_.defaults, surroundings_.env);
  privacyMemory.emplace(surroundings_.env, surroundings_.defaults);
  folderProbe = &AppModel::openFolder;
  // Captures the shared clock and not the model, so a copy of this function stays usable on its
  // own.
  labelClock = [clock = surroundings_.clock] { return clock->now(); };
  // The latest model wins. When it goes, shared() gives null and does not fall back to an older
  // model that still exists.
  sharedModel() = this;
}

// Tasks end while the object is still a whole AppModel. shared() still returns it then, because a
// QPointer is cleared only in the QObject destructor.
AppModel::~AppModel() {
  // Before any field goes: a task's frame refers to them.
  tasks_.endAll();
}

AppModel* AppModel::shared() { return sharedModel().data(); }

void AppModel::setTree(std::optional<kit::VTree> value) {
  // Must precede the signal: a slot that asks for a frame would otherwise find a plan made from
  // the replaced tree. The layout caches are left alone, so a caller with new tree contents
  // empties them with clearLayoutCache.
  framePlan_.reset();
  publish(tree_, std::move(value), &AppModel::treeChanged);
}

void AppModel::storeMode(kit::Instrument::Mode value) {
  publish(mode_, std::move(value), &AppModel::modeChanged);
}

void AppModel::setShowWump(bool value) {
  publish(showWump_, std::move(value), &AppModel::showWumpChanged);
}

void AppModel::setWumpHorizon(double value) {
  publish(wumpHorizon_, std::move(value), &AppModel::wumpHorizonChanged);
}

void AppModel::setHoverID(std::optional<std::string> value) {
  publish(hoverID_, std::move(value), &AppModel::hoverIDChanged);
}

void AppModel::setCursorID(std::optional<std::string> value) {
  publish(cursorID_, std::move(value), &AppModel::cursorIDChanged);
}

// No plan reset here, since t is part of FramePlanKey.
void AppModel::setT(double value) {
  publish(t_, std::move(value), &AppModel::tChanged);
}

void AppModel::setStops(std::vector<Stop> value) {
  publish(stops_, std::move(value), &AppModel::stopsChanged);
  // Runs after the store, so it judges the new stops.
  followClock();
}

void AppModel::setCompareBase(std::optional<std::string> value) {
  publish(compareBase_, std::move(value), &AppModel::compareBaseChanged);
}

void AppModel::setTransition(std::optional<Transition> value) {
  // The transition is not part of FramePlanKey, so the plan has to be dropped by hand.
  framePlan_.reset();
  publish(transition_, std::move(value), &AppModel::transitionChanged);
}

void AppModel::setAbove(std::vector<kit::Breadcrumb> value) {
  publish(above_, std::move(value), &AppModel::aboveChanged);
}

void AppModel::storeHistory(std::optional<kit::HistoryBar> value) {
  publish(history_, std::move(value), &AppModel::historyChanged);
  followClock();
}

void AppModel::setDiskView(bool value) {
  publish(diskView_, std::move(value), &AppModel::diskViewChanged);
}

void AppModel::setNeverScanned(std::vector<kit::NeverScanned> value) {
  publish(neverScanned_, std::move(value), &AppModel::neverScannedChanged);
}

void AppModel::setMessage(std::optional<std::string> value) {
  publish(message_, std::move(value), &AppModel::messageChanged);
}

void AppModel::setShowForecast(bool value) {
  publish(showForecast_, std::move(value), &AppModel::showForecastChanged);
}

void AppModel::setScanMove(std::optional<ScanMove> value) {
  framePlan_.reset();
  publish(scanMove_, std::move(value), &AppModel::scanMoveChanged);
}

void AppModel::setScanChip(std::optional<kit::ScanTransition::Chip> value) {
  publish(scanChip_, std::move(value), &AppModel::scanChipChanged);
}

void AppModel::setShownFatness(std::optional<double> value) {
  publish(shownFatness_, std::move(value), &AppModel::shownFatnessChanged);
}

void AppModel::setLastScan(std::optional<kit::Time> value) {
  publish(lastScan_, std::move(value), &AppModel::lastScanChanged);
}

void AppModel::setScanHistory(std::optional<kit::ScanHistory> value) {
  publish(scanHistory_, std::move(value), &AppModel::scanHistoryChanged);
}

void AppModel::setForecastSeries(std::optional<kit::ForecastSeries> value) {
  publish(forecastSeries_, std::move(value), &AppModel::forecastSeriesChanged);
}

void AppModel::setForecastWindow(ForecastWindow value) {
  publish(forecastWindow_, std::move(value), &AppModel::forecastWindowChanged);
}

void AppModel::setForecastSeriesError(std::optional<std::string> value) {
  publish(forecastSeriesError_, std::move(value),
          &AppModel::forecastSeriesErrorChanged);
}

void AppModel::setNoIndex(bool value) {
  publish(noIndex_, std::move(value), &AppModel::noIndexChanged);
}

void AppModel::setRootMissing(bool value) {
  publish(rootMissing_, std::move(value), &AppModel::rootMissingChanged);
}

void AppModel::setExplainSheet(std::optional<ExplainSheet> value) {
  publish(explainSheet_, std::move(value), &AppModel::explainSheetChanged);
}

void AppModel::setPrivacy(std::optional<kit::PrivacyDoc> value) {
  publish(privacy_, std::move(value), &AppModel::privacyChanged);
}

void AppModel::setPrivacyBanner(bool value) {
  publish(privacyBanner_, std::move(value), &AppModel::privacyBannerChanged);
}

void AppModel::setFdaHelper(kit::FDADragHelper value) {
  publish(fdaHelper_, std::move(value), &AppModel::fdaHelperChanged);
}

void AppModel::setAgentAccessFromServe(std::optional<bool> value) {
  publish(agentAccessFromServe_, std::move(value),
          &AppModel::agentAccessFromServeChanged);
}

void AppModel::setDeciding(bool value) {
  publish(deciding_, std::move(value), &AppModel::decidingChanged);
}

void AppModel::setAvail(std::optional<std::uint64_t> value) {
  publish(avail_, std::move(value), &AppModel::availChanged);
}

void AppModel::setCapacity(std::optional<std::uint64_t> value) {
  publish(capacity_, std::move(value), &AppModel::capacityChanged);
}

void AppModel::setForecast(std::optional<kit::Forecast> value) {
  publish(forecast_, std::move(value), &AppModel::forecastChanged);
}

// Replaces the whole map; to add one report, start from a copy of culprits().
void AppModel::setCulprits(std::map<std::string, kit::GrowthReport> value) {
  publish(culprits_, std::move(value), &AppModel::culpritsChanged);
}

// Only stores the root and signals; loading its tree is the caller's work.
void AppModel::setRoot(std::string value) {
  publish(root_, std::move(value), &AppModel::rootChanged);
}

void AppModel::setFocusID(std::string value) {
  // Compared before the move below empties value. Setting "a" twice emits twice but remembers the
  // path once.
  const bool changed = value != focusID_;
  focusID_ = std::move(value);
  emit focusIDChanged();
  if (changed) rememberFocusPath();
}

void AppModel::setScan(std::optional<ScanState> value) {
  // Taken before the old state is overwritten. Only a change from a scan to none is logged, not
  // none to none.
  const bool cleared = scan_.has_value() && !value.has_value();
  scan_ = std::move(value);
  emit scanChanged();
  if (cleared) qaLog("scan = nil");
}

void AppModel::setReview(std::optional<kit::PrivacyReview> value) {
  review_ = std::move(value);
  emit reviewChanged();
  // The drag helper belongs to the full-disk-access step alone.
  if (fdaHelper_.shown() && (!review_ || !review_->atFullDiskAccess())) {
    // The check reads the review just stored, so closing the review counts as leaving the step
    // too.
    fdaHelperEvent(kit::FDADragHelper::Event::leftStep);
  }
}

}  // namespace brevane::model
