// The move after a rescan: the scan before and the new one, detail filled
// in on both sides, played as one two-second animation that hands over to
// the new tree with the user's stops and focus.
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <span>

#include "app/chart/tokens.h"
#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"
#include "cli/names.h"

namespace brevane::model {

namespace {

using namespace std::chrono_literals;

// The fills one move may fetch, and the new-side ones that may succeed.
constexpr int kMoveFills = 64;
constexpr int kMoveNewFills = 16;
// How long a move plays before it hands over, and its clock's tick.
constexpr double kMoveSeconds = 2.0;
constexpr Clock::Duration kMoveTick = 16ms;
// Net change in bytes below which an unchanged-looking scan plays no move.
constexpr double kMoveShownChange = 100'000'000;

// The file-system path (bytes) of the focused node, when the tree holds it
// and it is not the root: the byte path, so that two folders whose names
// show alike are never taken for each other.
std::optional<std::string> ScanMoveFocusPath(
    const std::optional<kit::VTree>& tree, const std::string& focus) {
  if (!tree || focus == tree->root || tree->node(focus) == nullptr) {
    return std::nullopt;
  }
  return tree->pathBytes(focus);
}

double ScanMoveSeconds(Clock::Duration d) {
  return std::chrono::duration<double>(d).count();
}

// The tree of a single reply, as the only generation.
kit::VTree ScanMoveServed(const kit::Response& reply) {
  return kit::VTree::serve(std::span<const kit::TreeNode>(&*reply.node, 1),
                           reply.volume);
}

// Where the chip zooms: the biggest freed node, or the folder it was in
// when it is gone altogether.
std::optional<std::string> ScanMoveChipTarget(
    const kit::ScanTransition::Combined& combined) {
  if (!combined.biggestFreed) return std::nullopt;
  const std::string& id = *combined.biggestFreed;
  const auto kind = combined.kind.find(id);
  if (kind == combined.kind.end() ||
      kind->second != kit::ScanTransition::Kind::deleted) {
    return id;
  }
  const kit::VNode* node = combined.tree.node(id);
  if (node != nullptr && node->parent) return *node->parent;
  return combined.tree.root;
}

}  // namespace

Task<void> AppModel::reloadAfterScan() {
  finishScanMove();
  // What the reload is for. A load the user starts meanwhile, or another
  // root or view shown, supersedes it: its trees are then dropped, never
  // combined with what the user asked for.
  const int token = loadToken_;
  const std::string root = root_;
  const bool disk = diskView_;
  const auto superseded = [this, token, root, disk] {
    return token != loadToken_ || root != root_ || disk != diskView_;
  };
  const std::optional<kit::VTree> shown = tree_;
  const std::optional<std::string> keep = ScanMoveFocusPath(tree_, focusID_);

  FoundStops found = co_await findStops(root, false);
  if (superseded()) co_return;
  kit::Json args =
      disk ? kit::Json{{"disk", true}}
           : kit::Json{{"root", cli::encodeName(root)}, {"path", ""}};
  FetchReply fetched = co_await fetchTrees(std::move(args), found.stops);
  if (superseded()) co_return;
  if (!fetched) {
    bool loaded = false;
    if (disk) loaded = co_await loadDisk();
    if (!loaded) co_await load(root);
    co_return;
  }
  kit::VTree fresh =
      co_await measureScanned(std::move(fetched->tree), found.stops);
  if (superseded()) co_return;

  std::optional<kit::VTree> before = shown;
  if (!disk) {
    TreeReply previous = co_await previousScan();
    if (superseded()) co_return;
    if (previous) before = std::move(*previous);
  }
  const auto install = [this, &found, &fetched] {
    if (found.history) installHistory(*found.history);
    setMessage(std::nullopt);
    setNoIndex(false);
    applyFetched(*fetched);
  };
  if (!before) {
    qaLog("reloadAfterScan: no earlier scan to compare, shown without a move");
    install();
    commit(std::move(fresh), found.stops);
    refocus(keep);
    co_await loadAbove();
    co_return;
  }

  std::pair<kit::VTree, kit::VTree> trees =
      co_await filled(std::move(*before), std::move(fresh), found.stops);
  if (superseded()) co_return;
  install();
  playScanChange(std::move(trees.first), trees.second, found.stops,
                 clock()->monotonic(), true);
  if (scanMove_) {
    scanMove_->keepFocus = keep;
    emit scanMoveChanged();
  } else {
    commit(std::move(trees.second), found.stops);
    refocus(keep);
  }
  co_await loadAbove();
}

Task<AppModel::TreeReply> AppModel::previousScan() {
  if (!engine) co_return std::unexpected(kit::EngineError::badResponse());
  kit::Json args{{"root", cli::encodeName(root_)},
                 {"path", ""},
                 {"rings", 5},
                 {"generation", 1}};
  const kit::Engine::Reply reply =
      co_await ask(engine, "tree", std::move(args));
  if (!reply) co_return std::unexpected(reply.error());
  if (!reply->node) co_return std::unexpected(kit::EngineError::badResponse());
  co_return ScanMoveServed(*reply);
}

Task<std::pair<kit::VTree, kit::VTree>> AppModel::filled(
    kit::VTree old, kit::VTree current,
    std::optional<std::vector<Stop>> stops) {
  if (!engine) co_return std::pair{std::move(old), std::move(current)};
  const std::vector<kit::ScanTransition::Fill> fills =
      kit::ScanTransition::fills(old, current, kMoveFills);
  int newFills = 0;
  for (const kit::ScanTransition::Fill& fill : fills) {
    const bool oldSide = fill.side == kit::ScanTransition::Fill::Side::old;
    if (!oldSide && newFills >= kMoveNewFills) continue;
    const kit::VNode* parent = (oldSide ? old : current).node(fill.parent);
    if (parent == nullptr || !parent->handle) continue;
    kit::Json args{
        {"h", *parent->handle}, {"rings", 1}, {"min_fraction", fill.fraction}};
    if (oldSide) {
      const kit::Engine::Reply reply =
          co_await ask(engine, "tree", std::move(args));
      if (!reply || reply->truncated == true || !reply->node) continue;
      old = old.filling(fill.parent, ScanMoveServed(*reply), fill.keys);
    } else {
      // A fill's own notices (a capped reply) say nothing of the shown
      // tree: only its tree is taken.
      const FetchReply detail = co_await fetchTrees(std::move(args), stops);
      if (!detail) continue;
      current = current.filling(fill.parent, detail->tree, fill.keys);
      ++newFills;
    }
  }
  co_return std::pair{std::move(old), std::move(current)};
}

void AppModel::playScanChange(const kit::VTree& from, kit::VTree to,
                              std::optional<std::vector<Stop>> nextStops,
                              Clock::Instant start, bool runClock) {
  playScanChange(from, std::make_shared<kit::VTree>(std::move(to)),
                 std::move(nextStops), start, runClock);
}

void AppModel::playScanChange(const kit::VTree& from,
                              std::shared_ptr<kit::VTree> to,
                              std::optional<std::vector<Stop>> nextStops,
                              Clock::Instant start, bool runClock) {
  kit::ScanTransition::Combined combined =
      kit::ScanTransition::combine(from, *to);
  setScanChip(kit::ScanTransition::chip(combined.net));
  scanChipTarget = ScanMoveChipTarget(combined);

  int added = 0, deleted = 0, moved = 0;
  bool allKept = true;
  for (const auto& [id, kind] : combined.kind) {
    using Kind = kit::ScanTransition::Kind;
    allKept = allKept && kind == Kind::kept;
    added += kind == Kind::newItem;
    deleted += kind == Kind::deleted;
    moved += kind == Kind::moved;
  }
  if (allKept && !(std::abs(combined.net) >= kMoveShownChange)) {
    qaLog(fmt::format("playScanChange skipped: nothing changed (net {:.0f} B)",
                      combined.net));
    return;
  }
  qaLog(
      fmt::format("playScanChange start: net {:.0f} B, new {}, deleted {}, "
                  "moved {}",
                  combined.net, added, deleted, moved));

  ScanMove move;
  if (nextStops) {
    move.nextStops = std::move(*nextStops);
    move.nextT = static_cast<double>(move.nextStops.size()) - 1;
  } else {
    move.nextStops = stops_;
    move.nextT = t_;
  }
  move.start = start;
  move.reduce = reducesMotion();
  move.next = std::move(to);

  setTransition(std::nullopt);
  clearLayoutCache();
  setStops({Stop{std::nullopt, "Last scan", std::nullopt}, Stop::now()});
  const std::string top = combined.tree.root;
  // The combined tree is the tree on screen while the move plays; the
  // move keeps the rest of the combination without a second copy of it.
  // The tree it replaces is taken apart after the move's first frame: on
  // the first step of a drag that is the whole tree shown before, which
  // cost a third of the step.
  replaceTree(std::move(combined.tree));
  combined.tree = kit::VTree{};
  setFocusID(top);
  setHoverID(std::nullopt);
  setT(move.reduce ? 1 : 0);
  move.combined = std::move(combined);
  // A move still playing is replaced, not finished: its clock sees that
  // the move is no longer its own and stops.
  move.number = ++scanMoves;
  setScanMove(std::move(move));
  if (runClock) run(runScanMove());
}

Task<void> AppModel::runScanMove() {
  const int number = scanMove_ ? scanMove_->number : 0;
  while (scanMove_ && scanMove_->number == number) {
    const double elapsed =
        ScanMoveSeconds(clock()->monotonic() - scanMove_->start);
    setT(kit::ScanTransition::progress(elapsed, scanMove_->reduce).t);
    if (elapsed >= kMoveSeconds) {
      finishScanMove();
      co_return;
    }
    co_await sleep(clock(), kMoveTick);
  }
}

void AppModel::finishScanMove() {
  if (!scanMove_) return;
  ScanMove move = std::move(*scanMove_);
  setScanMove(std::nullopt);
  // The morph snapshots the move's last picture before anything of the
  // hand-over changes it.
  morph(kit::Tokens::morph, false, [this, &move] {
    setStops(std::move(move.nextStops));
    setT(move.nextT);
    const std::string top = move.next->root;
    // A tree the history cache still holds is copied; one the move held
    // alone is taken as it is.
    kit::VTree next =
        move.next.use_count() == 1 ? std::move(*move.next) : *move.next;
    move.next.reset();
    setTree(std::move(next));
    setFocusID(top);
  });
  refocus(move.keepFocus);
}

const kit::Instrument::Layout* AppModel::beforeLayout(QSizeF size) {
  if (!scanMove_ || !tree_ || !std::isfinite(size.width()) ||
      !std::isfinite(size.height()) || size.width() <= 0 ||
      size.height() <= 0) {
    return nullptr;
  }
  std::string key =
      fmt::format("{}|{:.0f}x{:.0f}", kit::Instrument::rawValue(mode_),
                  std::trunc(size.width()), std::trunc(size.height()));
  std::optional<ScanMove::Before>& before = scanMove_->before;
  if (before && before->key == key) return &before->layout;
  kit::Instrument::Options o = options(size);
  o.t = 0;
  o.hover = std::nullopt;
  // A cache inside the move: nothing the views show changes, so no
  // signal.
  before = ScanMove::Before{std::move(key),
                            kit::Instrument::layout(mode_, *tree_, o)};
  return &before->layout;
}

void AppModel::zoomToScanChip() {
  finishScanMove();
  if (!scanChipTarget || !tree_ || tree_->node(*scanChipTarget) == nullptr) {
    return;
  }
  zoom(*scanChipTarget);
}

}  // namespace brevane::model
