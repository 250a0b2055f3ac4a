// Keeping the model in step with the engine: the status document every
// 120 s and after every index, and the events of the scans the engine
// runs for the app.
#include <algorithm>

#include "app/bundle/real_path.h"
#include "app/model/app_model.h"
#include "app/records/rfc3339.h"
#include "app/tasks/awaiters.h"
#include "app/texts/scan_text.h"

namespace brevane::model {

namespace {

// root names the shown root, given as text and as its real path.
bool SameRoot(const std::string& root, const std::string& shown,
              const std::string& realShown) {
  return root == shown || RealPath(root) == realShown;
}

}  // namespace

Task<void> AppModel::refreshStatus() {
  if (!engine) co_return;
  const kit::Engine::Reply reply = co_await ask(engine, "status");
  if (!reply) co_return;
  const kit::Response& r = *reply;
  setForecast(r.forecast);
  setAvail(r.avail ? r.avail : r.forecast ? r.forecast->avail : std::nullopt);
  setCapacity(r.capacity   ? r.capacity
              : r.forecast ? r.forecast->capacity
                           : std::nullopt);
  setCulprits(r.culprits.value_or(std::map<std::string, kit::GrowthReport>{}));
  if (r.indexes) indexCount = static_cast<int>(r.indexes->size());

  // The engine names roots by their real paths; the shown root may be a
  // symbolic link to one.
  const std::string realRoot = RealPath(root_);
  std::optional<kit::Time> newest;
  for (const kit::IndexEntry& entry :
       r.indexes.value_or(std::vector<kit::IndexEntry>{})) {
    if (!SameRoot(entry.root.path(), root_, realRoot)) continue;
    const Result<kit::Time> created = kit::ParseRFC3339(entry.created);
    if (created && (!newest || *created > *newest)) newest = *created;
  }
  setLastScan(newest);

  std::optional<kit::ScanHistory> history;
  for (const kit::ScanHistory& scans :
       r.scans.value_or(std::vector<kit::ScanHistory>{})) {
    if (SameRoot(scans.root, root_, realRoot)) {
      history = scans;
      break;
    }
  }
  setScanHistory(std::move(history));
  updatePrivacy(r);
  springPig();
}

void AppModel::handle(kit::Response event) {
  if (!event.event) return;
  const std::string& name = *event.event;
  const std::string root = event.root.value_or("?");
  if (name == "progress") {
    progress(event);
  } else if (name == "indexed") {
    qaLog("event indexed root=" + root);
    endScan(event);
    noNewerIndex.clear();
    const kit::VNode* focused = tree_ ? tree_->node(focusID_) : nullptr;
    const bool graft = event.root && !diskView_ && focused != nullptr &&
                       focused->handle && !SamePlace(*event.root, root_);
    if (graft) {
      run(graftAfterScan(tree_->root, *focused->handle, focusID_));
    } else {
      run(reloadAfterIndex());
    }
  } else if (name == "scan_failed") {
    qaLog("event scan_failed root=" + root);
    endScan(event);
    setMessage(kit::ScanText::failure(event.error, event.stderrText));
  } else if (name == "scan_cancelled") {
    qaLog("event scan_cancelled root=" + root);
    endScan(event);
  }
}

void AppModel::endScan(const kit::Response& event) {
  // One scan slot, several scans: an end of another root's scan leaves
  // the shown one running.
  if (event.root) ++scanEnds_[RealPath(*event.root)];
  if (scan_ && event.root && !SamePlace(*event.root, scan_->root)) return;
  setScan(std::nullopt);
}

Task<void> AppModel::graftAfterScan(std::string rootID, std::string handle,
                                    std::string focus) {
  kit::Json args{{"h", handle}};
  TreeReply fetched = co_await fetch(std::move(args), std::nullopt);
  if (!fetched) {
    co_await load(root_);
    co_await refreshStatus();
    co_return;
  }
  // The user may have loaded another root or a past stop meanwhile: graft
  // into the tree shown now, and only while it is the same present tree.
  if (showsPresent(rootID)) {
    kit::VTree grafted = tree_->grafting(std::move(*fetched));
    kit::VTree measured =
        co_await measureScanned(std::move(grafted), std::nullopt);
    if (showsPresent(rootID)) {
      const std::string shown = measured.node(focus) ? focus : measured.root;
      morph(0.22, false, [&] {
        setTree(std::move(measured));
        setFocusID(shown);
      });
    }
  }
  co_await refreshStatus();
}

bool AppModel::showsPresent(const std::string& rootID) const {
  return tree_ && tree_->root == rootID && !pastDrawn;
}

Task<void> AppModel::reloadAfterIndex() {
  co_await reloadAfterScan();
  co_await refreshStatus();
}

void AppModel::progress(const kit::Response& event) {
  const kit::Time now = clock()->now();
  ScanState state;
  if (scan_) {
    state = *scan_;
  } else {
    state.root = event.root.value_or(root_);
    state.started = now;
    state.eta = kit::ScanETA(std::nullopt, lastIndexDirs);
  }
  const double done = static_cast<double>(
      event.dirsDone ? *event.dirsDone : event.dirs.value_or(0));
  if (event.mode && event.mode != state.mode) {
    // Another kind of scan: its pace says nothing of the last one's.
    state.mode = event.mode;
    state.eta = kit::ScanETA(state.eta.previous, state.eta.estimatedTotal);
  }
  if (event.estimatedTotal) {
    state.eta.estimatedTotal = static_cast<double>(*event.estimatedTotal);
  }
  state.eta.sample(std::chrono::duration<double>(now - state.started).count(),
                   done, event.etaSeconds);
  state.done = done;
  if (event.currentPath) state.currentPath = event.currentPath;
  state.phase = event.phase;
  if (event.bytes) state.bytes = event.bytes;
  setScan(std::move(state));
}

}  // namespace brevane::model
