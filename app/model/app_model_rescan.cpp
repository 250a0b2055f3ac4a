// Starting and cancelling scans, and whether work is under way that an
// automatic update must wait for.
#include <charconv>
#include <cmath>

#include "app/bundle/real_path.h"
#include "app/model/app_model.h"
#include "app/model/fake_scan.h"
#include "app/state/update_controller.h"
#include "app/tasks/awaiters.h"
#include "cli/names.h"

namespace brevane::model {

namespace {

// The folder count a fake scan pretends to list without an estimate.
constexpr double kFakeTotal = 400000;

// BREVANE_FAKE_SCAN's seconds: a decimal number, finite and not negative.
std::optional<double> FakeSeconds(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  double seconds = 0;
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, seconds);
  if (ec != std::errc() || ptr != end || !std::isfinite(seconds) ||
      seconds < 0) {
    return std::nullopt;
  }
  return seconds;
}

// The reply and any failure are of no interest: the engine's end event
// ends the scan.
Task<void> CancelScan(std::shared_ptr<EngineLink> link, std::string root) {
  kit::Json args{{"root", cli::encodeName(root)}};
  co_await ask(std::move(link), "cancel_scan", std::move(args));
}

// A task of the model's own, so the model outlives it.
Task<void> ReviewAfterRefresh(AppModel* model) {
  co_await model->refreshStatus();
  model->openReview();
}

}  // namespace

void AppModel::rescan(std::optional<std::string> root, kit::Throttle throttle,
                      bool full) {
  if (deciding_) return;
  const std::string target = root.value_or(root_);
  const std::optional<double> estimate =
      target == root_ ? lastIndexDirs : std::nullopt;
  const bool incremental =
      !full && (target != root_ || (!noIndex_ && tree_.has_value()));

  std::optional<ScanState> previous = scan_;
  const int token = ++rescanToken_;
  ScanState state;
  state.root = target;
  state.started = clock()->now();
  state.eta = kit::ScanETA(std::nullopt, estimate);
  state.throttle = throttle;
  state.mode = incremental ? "incremental" : "full";
  setScan(std::move(state));

  if (auto seconds = FakeSeconds(surroundings_.env("BREVANE_FAKE_SCAN"))) {
    // The old one would go on feeding progress and later clear this scan.
    if (fakeScan) fakeScan->cancel();
    fakeScan = run(
        FakeScan::run(this, target, *seconds, estimate.value_or(kFakeTotal)));
    return;
  }
  if (!engine) return;
  run(sendRescan(target, throttle, incremental, std::move(previous), token));
}

Task<void> AppModel::sendRescan(std::string target, kit::Throttle throttle,
                                bool incremental,
                                std::optional<ScanState> previous, int token) {
  // The engine refuses a symbolic link as a root; the place is the same.
  // The root goes as bytes: a name that is not UTF-8 in its Base64 form.
  kit::Json args{{"root", cli::encodeName(RealPath(target))},
                 {"throttle", std::string(kit::rawValue(throttle))}};
  if (incremental) args["incremental"] = true;
  if (std::vector<std::string> allow = allowedFolders(); !allow.empty()) {
    args["allow"] = allow;
  }
  const std::string previousRoot = previous ? RealPath(previous->root) : "";
  const int endsBefore = previous ? scanEnds_[previousRoot] : 0;

  const kit::Engine::Reply reply = co_await ask(engine, "rescan", args);
  if (reply) co_return;
  // Refused: the scan this one displaced, often of the same root, still
  // runs; put it back unless it ended meanwhile or a later rescan took
  // the slot.
  if (token == rescanToken_) {
    if (previous && scanEnds_[previousRoot] != endsBefore) previous.reset();
    setScan(std::move(previous));
  }
  const std::string text = reply.error().description();
  if (privacyRefusal(text)) co_return;
  setMessage(text);
}

void AppModel::cancelScan() {
  if (!scan_) return;
  if (fakeScan) {
    fakeScan->cancel();
    fakeScan.reset();
    setScan(std::nullopt);
    return;
  }
  if (!engine) {
    setScan(std::nullopt);
    return;
  }
  // The scan view stays until the engine's end event.
  run(CancelScan(engine, RealPath(scan_->root)));
}

bool AppModel::updateBusy() const {
  return UpdateController::shared().installing() || scan_.has_value() ||
         scanMove_.has_value() || agent->busy() || explainSheet_.has_value();
}

bool AppModel::privacyRefusal(const std::string& text) {
  if (text.find("is privacy-protected") != std::string::npos) {
    setMessage(std::nullopt);
    run(ReviewAfterRefresh(this));
    return true;
  }
  if (text.find("is a cloud folder") != std::string::npos) {
    setMessage(
        "That's a cloud folder. Brevane doesn't scan it, so no files "
        "download.");
    return true;
  }
  return false;
}

}  // namespace brevane::model
