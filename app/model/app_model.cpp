#include "model/app_model.h"

#include <QCoreApplication>
#include <utility>

#include "kit/update_log.h"
#include "ui/bundle.h"

namespace brevane::model {

namespace {
QPointer<AppModel>& sharedModel() {
  static QPointer<AppModel> model;
  return model;
}
}  // namespace

AppModel::Surroundings AppModel::Surroundings::complete(Surroundings given) {
  if (!given.clock) given.clock = std::make_shared<SystemClock>();
  if (!given.env) given.env = kit::processEnv;
  if (!given.defaults) {
    given.defaults = std::make_shared<kit::UserDefaults>(
        kit::UserDefaults::defaultFile(given.env));
  }
  if (!given.release) given.release = ui::Bundle::current().isRelease();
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
  historyNow = surroundings_.clock->now();
  labelClock = [clock = surroundings_.clock] { return clock->now(); };
  sharedModel() = this;
}

AppModel::~AppModel() {
  // Before any field goes: a task's frame refers to them.
  tasks_.endAll();
}

AppModel* AppModel::shared() { return sharedModel().data(); }

void AppModel::setTree(std::optional<kit::VTree> value) {
  tree_ = std::move(value);
  emit treeChanged();
}

void AppModel::assignMode(kit::Instrument::Mode value) {
  mode_ = std::move(value);
  emit modeChanged();
}

void AppModel::setShowWump(bool value) {
  showWump_ = std::move(value);
  emit showWumpChanged();
}

void AppModel::setWumpHorizon(double value) {
  wumpHorizon_ = std::move(value);
  emit wumpHorizonChanged();
}

void AppModel::setHoverID(std::optional<std::string> value) {
  hoverID_ = std::move(value);
  emit hoverIDChanged();
}

void AppModel::setCursorID(std::optional<std::string> value) {
  cursorID_ = std::move(value);
  emit cursorIDChanged();
}

void AppModel::setT(double value) {
  t_ = std::move(value);
  emit tChanged();
}

void AppModel::setStops(std::vector<Stop> value) {
  stops_ = std::move(value);
  emit stopsChanged();
}

void AppModel::setCompareBase(std::optional<std::string> value) {
  compareBase_ = std::move(value);
  emit compareBaseChanged();
}

void AppModel::setTransition(std::optional<Transition> value) {
  transition_ = std::move(value);
  emit transitionChanged();
}

void AppModel::setAbove(std::vector<kit::Breadcrumb> value) {
  above_ = std::move(value);
  emit aboveChanged();
}

void AppModel::setHistory(std::optional<kit::HistoryBar> value) {
  history_ = std::move(value);
  emit historyChanged();
}

void AppModel::setDiskView(bool value) {
  diskView_ = std::move(value);
  emit diskViewChanged();
}

void AppModel::setNeverScanned(std::vector<kit::NeverScanned> value) {
  neverScanned_ = std::move(value);
  emit neverScannedChanged();
}

void AppModel::setMessage(std::optional<std::string> value) {
  message_ = std::move(value);
  emit messageChanged();
}

void AppModel::setShowForecast(bool value) {
  showForecast_ = std::move(value);
  emit showForecastChanged();
}

void AppModel::setScanMove(std::optional<ScanMove> value) {
  scanMove_ = std::move(value);
  emit scanMoveChanged();
}

void AppModel::setScanChip(std::optional<kit::ScanTransition::Chip> value) {
  scanChip_ = std::move(value);
  emit scanChipChanged();
}

void AppModel::setShownFatness(std::optional<double> value) {
  shownFatness_ = std::move(value);
  emit shownFatnessChanged();
}

void AppModel::setLastScan(std::optional<kit::Time> value) {
  lastScan_ = std::move(value);
  emit lastScanChanged();
}

void AppModel::setScanHistory(std::optional<kit::ScanHistory> value) {
  scanHistory_ = std::move(value);
  emit scanHistoryChanged();
}

void AppModel::setForecastSeries(std::optional<kit::ForecastSeries> value) {
  forecastSeries_ = std::move(value);
  emit forecastSeriesChanged();
}

void AppModel::setForecastWindow(ForecastWindow value) {
  forecastWindow_ = std::move(value);
  emit forecastWindowChanged();
}

void AppModel::setForecastSeriesError(std::optional<std::string> value) {
  forecastSeriesError_ = std::move(value);
  emit forecastSeriesErrorChanged();
}

void AppModel::setNoIndex(bool value) {
  noIndex_ = std::move(value);
  emit noIndexChanged();
}

void AppModel::setExplainSheet(std::optional<ExplainSheet> value) {
  explainSheet_ = std::move(value);
  emit explainSheetChanged();
}

void AppModel::setPrivacy(std::optional<kit::PrivacyDoc> value) {
  privacy_ = std::move(value);
  emit privacyChanged();
}

void AppModel::setPrivacyBanner(bool value) {
  privacyBanner_ = std::move(value);
  emit privacyBannerChanged();
}

void AppModel::setFdaHelper(FDADragHelper value) {
  fdaHelper_ = std::move(value);
  emit fdaHelperChanged();
}

void AppModel::setAgentAccessFromServe(std::optional<bool> value) {
  agentAccessFromServe_ = std::move(value);
  emit agentAccessFromServeChanged();
}

void AppModel::setDeciding(bool value) {
  deciding_ = std::move(value);
  emit decidingChanged();
}

void AppModel::setAvail(std::optional<std::uint64_t> value) {
  avail_ = std::move(value);
  emit availChanged();
}

void AppModel::setCapacity(std::optional<std::uint64_t> value) {
  capacity_ = std::move(value);
  emit capacityChanged();
}

void AppModel::setForecast(std::optional<kit::Forecast> value) {
  forecast_ = std::move(value);
  emit forecastChanged();
}

void AppModel::setCulprits(std::map<std::string, kit::GrowthReport> value) {
  culprits_ = std::move(value);
  emit culpritsChanged();
}

void AppModel::setRoot(std::string value) {
  root_ = std::move(value);
  emit rootChanged();
}

void AppModel::setFocusID(std::string value) {
  const bool changed = value != focusID_;
  focusID_ = std::move(value);
  emit focusIDChanged();
  if (changed) rememberFocusPath();
}

void AppModel::setScan(std::optional<ScanState> value) {
  const bool cleared = scan_.has_value() && !value.has_value();
  scan_ = std::move(value);
  emit scanChanged();
  if (cleared) qaLog("scan = nil");
}

void AppModel::setReview(std::optional<PrivacyReview> value) {
  review_ = std::move(value);
  emit reviewChanged();
  // The drag helper belongs to the full-disk-access step alone.
  if (fdaHelper_.shown && (!review_ || !review_->atFullDiskAccess)) {
    fdaHelperEvent(false);
  }
}

}  // namespace brevane::model
