// Scrubbing through the saved scans: stepping and comparing along the
// history bar, past trees fetched after a short debounce, and drags that
// morph between the two neighbouring saved scans.
//
// Everything here awaits the engine, and the bar can change meanwhile (a
// new stops document, a step, another drag). After every await a result
// is checked against the request it answers: the show generation, the bar
// by value, the drag token and the stops document's generation; an index
// taken before an await is used only while it still names a stop of the
// same bar.
#include <chrono>

#include "app/model/app_model.h"
#include "app/state/drag_pair.h"
#include "app/tasks/awaiters.h"

namespace brevane::model {

namespace {

using namespace std::chrono_literals;

// Lets fast key repeats and clicks on the bar coalesce into one fetch.
constexpr Clock::Duration kHistoryDebounce = 40ms;
// Past trees leave out folders below this many bytes unless the stops
// document says otherwise.
constexpr double kHistoryFloor = 16777216;

bool HistoryIndexFits(const kit::HistoryBar& bar, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < bar.stops.size();
}

// Both indexes of the bar name stops of it.
bool HistoryBarFits(const kit::HistoryBar& bar) {
  return HistoryIndexFits(bar, bar.compare) &&
         HistoryIndexFits(bar, bar.showing);
}

bool HistoryShowsPast(const kit::HistoryBar& bar) {
  const std::optional<int> now = bar.nowIndex();
  return !now || *now != bar.showing;
}

// The selector of one stop's tree: the present without "at", a past stop
// with its own text when it has one.
kit::Json HistorySelectorAt(const kit::Json& selector,
                            const kit::HistoryBar& bar, int index) {
  kit::Json out = selector;
  const kit::HistoryStop& stop = bar.stops[static_cast<std::size_t>(index)];
  if (bar.nowIndex() != index && stop.raw) out["at"] = *stop.raw;
  return out;
}

}  // namespace

void AppModel::setHistory(kit::HistoryBar bar) {
  if (history_ == bar) return;
  storeHistory(std::move(bar));
  run(showHistory(true));
}

void AppModel::stepShowing(int delta) {
  if (!history_) return;
  kit::HistoryBar bar = *history_;
  if (bar.showingNow()) compareBeforeScrub = bar.compare;
  bar.stepShowing(delta);
  setHistory(std::move(bar));
}

void AppModel::backToNow() {
  if (!history_) return;
  kit::HistoryBar bar = *history_;
  bar.backToNow(compareBeforeScrub.value_or(bar.compare));
  compareBeforeScrub.reset();
  setHistory(std::move(bar));
}

double AppModel::historyFloor() const {
  if (historyDoc && historyDoc->floor) {
    return static_cast<double>(*historyDoc->floor);
  }
  return kHistoryFloor;
}

Task<void> AppModel::showHistory(bool animated) {
  if (!history_ || !historySelector || !tree_) co_return;
  const int generation = ++historyGeneration;
  co_await sleep(clock(), kHistoryDebounce);
  if (historyGeneration != generation || !history_ || !historySelector) {
    co_return;
  }
  const kit::HistoryBar bar = *history_;
  if (!HistoryBarFits(bar)) co_return;
  const bool past = HistoryShowsPast(bar);
  const std::vector<Stop> frames = historyFrames(bar);
  FetchReply fetched = co_await fetchTrees(
      HistorySelectorAt(*historySelector, bar, bar.showing), frames);
  if (!fetched) {
    if (history_ == bar) setMessage("This scan isn't available any more.");
    co_return;
  }
  if (historyGeneration != generation || history_ != bar || !tree_) co_return;

  setMessage(std::nullopt);
  // What the present's reply says (the never-scanned folders, the scan's
  // size) is about now; of a past reply only its cap is news.
  if (past) {
    Fetched notes;
    notes.capped = fetched->capped;
    applyFetched(notes);
  } else {
    applyFetched(*fetched);
  }
  kit::VTree next =
      past ? fetched->tree.folded(historyFloor()) : std::move(fetched->tree);
  pastDrawn = past;
  std::optional<std::string> keep;
  if (focusID_ != tree_->root && tree_->node(focusID_) != nullptr) {
    keep = tree_->pathBytes(focusID_);
  }
  setCompareBase(frames.front().base);

  bool moving = false;
  if (animated && !reducesMotion()) {
    playScanChange(tree_->folded(historyFloor()), next, frames,
                   clock()->monotonic(), true);
    setScanChip(std::nullopt);
    scanChipTarget.reset();
    moving = scanMove_ && scanMove_->number == scanMoves;
  }
  if (moving) {
    scanMove_->keepFocus = keep;
    emit scanMoveChanged();
  } else {
    // A move of an earlier step would hand over to that step's tree when
    // it ends: this stop is shown now instead.
    setScanMove(std::nullopt);
    setStops(frames);
    setT(static_cast<double>(frames.size()) - 1);
    const std::string top = next.root;
    show(std::move(next), top);
    refocus(keep);
  }
  clearLayoutCache();
  historyDrawn = bar;
}

void AppModel::beginDragShowing() {
  if (showingDrag) return;
  showingDrag = ++dragGeneration;
  if (history_ && history_->showingNow())
    compareBeforeScrub = history_->compare;
}

Task<void> AppModel::dragShowing(double to, std::vector<double> positions) {
  if (!showingDrag) co_return;
  const int token = *showingDrag;
  if (!history_) co_return;
  lastDrag = DragPoint{to, positions};
  const kit::HistoryBar bar = *history_;
  // Positions of another bar would pair the wrong stops.
  if (positions.size() != bar.stops.size() || !HistoryBarFits(bar)) co_return;
  std::vector<int> candidates;
  for (const int i : bar.treeStops()) {
    if (i > bar.compare) candidates.push_back(i);
  }
  if (candidates.empty()) co_return;

  if (reducesMotion()) {
    const std::optional<int> nearest = bar.nearest(to, positions, true);
    if (nearest && *nearest != bar.showing) {
      kit::HistoryBar stepped = bar;
      stepped.showing = *nearest;
      setHistory(std::move(stepped));
    }
    co_return;
  }

  const std::optional<DragPair> pair = DragPairAt(to, positions, candidates);
  if (!pair) co_return;
  const std::pair<int, int> ends{pair->a, pair->b};
  if (dragPair != ends) {
    const int document = historyDocGeneration;
    // Sweeping back and forth costs only the morph: cached trees are used
    // where they lie, not copied out.
    for (const int end : {pair->a, pair->b}) {
      if (historyTreeCache.contains(end)) continue;
      if (!co_await historyTree(end)) co_return;
    }
    // The pair's indexes name stops of the bar the drag began on: only
    // while that bar's stops are still the ones shown.
    if (showingDrag != token || !history_ || historyDocGeneration != document ||
        history_->stops != bar.stops) {
      co_return;
    }
    const auto earlier = historyTreeCache.find(pair->a);
    const auto later = historyTreeCache.find(pair->b);
    if (earlier == historyTreeCache.end() || later == historyTreeCache.end()) {
      co_return;
    }
    playScanChange(*earlier->second, later->second, std::nullopt,
                   clock()->monotonic(), false);
    setScanChip(std::nullopt);
    scanChipTarget.reset();
    dragPair = ends;
  }
  if (!scanMove_ || !history_ || history_->stops != bar.stops) co_return;
  setT(pair->fraction);
  clearLayoutCache();
  const int shown = pair->fraction < 0.5 ? pair->a : pair->b;
  if (history_->showing != shown && shown > history_->compare) {
    kit::HistoryBar stepped = *history_;
    stepped.showing = shown;
    storeHistory(std::move(stepped));
  }
}

Task<void> AppModel::endDragShowing() {
  if (!showingDrag) co_return;
  showingDrag.reset();
  if (lastDrag && history_ && lastDrag->xs.size() == history_->stops.size()) {
    const std::optional<int> nearest =
        history_->nearest(lastDrag->p, lastDrag->xs, true);
    if (nearest && *nearest != history_->showing) {
      if (history_->showingNow() && !compareBeforeScrub) {
        compareBeforeScrub = history_->compare;
      }
      kit::HistoryBar snapped = *history_;
      snapped.showing = *nearest;
      storeHistory(std::move(snapped));
    }
  }
  lastDrag.reset();
  dragPair.reset();
  setScanMove(std::nullopt);
  setTransition(std::nullopt);
  co_await showHistory(false);
}

Task<std::optional<kit::VTree>> AppModel::historyTree(int index) {
  const auto cached = historyTreeCache.find(index);
  if (cached != historyTreeCache.end()) co_return *cached->second;
  if (!history_ || !historySelector || !HistoryIndexFits(*history_, index)) {
    co_return std::nullopt;
  }
  // The tree is cached under its index only while the document that
  // numbered the stops is still the one in force.
  const int document = historyDocGeneration;
  kit::Json selector = HistorySelectorAt(*historySelector, *history_, index);
  std::vector<Stop> one;
  one.push_back(Stop::now());
  ++historyTreeFetches;
  FetchReply fetched = co_await fetchTrees(std::move(selector), std::move(one));
  --historyTreeFetches;
  if (!fetched || document != historyDocGeneration) co_return std::nullopt;
  kit::VTree folded = fetched->tree.folded(historyFloor());
  historyTreeCache[index] = std::make_shared<kit::VTree>(folded);
  co_return folded;
}

}  // namespace brevane::model
