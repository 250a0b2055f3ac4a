// Folders of a past tree: refined as they were at the shown stop, the one
// line on why one is missing from that stop, and the note that one is
// gone from the disk now. Every path here is made of the names' bytes and
// reaches the engine in its {"b64": ...} form when it is not UTF-8, so a
// folder whose name does not survive display text is still the one asked
// about.
#include <algorithm>

#include "app/bundle/disk_probe.h"
#include "app/chart/tokens.h"
#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"
#include "cli/names.h"

namespace brevane::model {

namespace {

// What the history keeps of a folder when its document names no floor.
constexpr double kPastFoldFloor = 16'777'216;
constexpr std::string_view kNotInHistory = "not in history at";

// The engine's id of the shown stop, when the history has one.
std::optional<std::string> PastShownRaw(
    const std::optional<kit::HistoryBar>& history) {
  if (!history || history->showing < 0 ||
      history->showing >= static_cast<int>(history->stops.size())) {
    return std::nullopt;
  }
  return history->stops[static_cast<std::size_t>(history->showing)].raw;
}

// root covers path: the same path, or one below it ("/" covers every
// absolute path).
bool PastCovers(const std::string& root, const std::string& path) {
  if (root.empty() || !path.starts_with(root)) return false;
  return path.size() == root.size() || root.ends_with('/') ||
         path[root.size()] == '/';
}

kit::Json PastRequest(const AppModel::PastSelector& selector,
                      const std::string& at) {
  return kit::Json{{"root", cli::encodeName(selector.root)},
                   {"path", cli::encodeName(selector.path)},
                   {"at", at}};
}

// The engine's "not in history at ..." narrowed to what the user can act
// on; any other failure is shown as it is when showOther.
void PastMissingAnswer(AppModel& model, const kit::EngineError& error,
                       const std::string& path, bool showOther) {
  const std::string text = error.description();
  if (text.find(kNotInHistory) == std::string::npos) {
    if (showOther) model.setMessage(text);
    return;
  }
  const bool here = model.mayLook(path) && ExistsAt(path);
  model.setMessage(here ? "smaller than 16 MB then" : "not there then");
}

}  // namespace

std::optional<AppModel::PastSelector> AppModel::pastSelector(
    const std::string& path) const {
  std::vector<std::string> candidates;
  if (historySelector && historySelector->is_object()) {
    if (auto it = historySelector->find("root"); it != historySelector->end()) {
      if (std::optional<std::string> root = cli::decodeName(*it)) {
        candidates.push_back(std::move(*root));
      }
    }
  }
  if (tree_) {
    for (const auto& id : tree_->order) {
      const kit::VNode* node = tree_->node(id);
      if (node == nullptr || node->role != kit::DiskRole::root) continue;
      if (node->facts->rawFullPath) {
        candidates.push_back(*node->facts->rawFullPath);
      } else if (node->facts->fullPath) {
        candidates.push_back(*node->facts->fullPath);
      }
    }
  }
  const std::string* best = nullptr;
  for (const std::string& c : candidates) {
    if (PastCovers(c, path) && (best == nullptr || c.size() > best->size())) {
      best = &c;
    }
  }
  if (best == nullptr) return std::nullopt;
  std::string below = path.substr(best->size());
  while (below.starts_with('/')) below.erase(0, 1);
  return PastSelector{*best, std::move(below)};
}

Task<void> AppModel::refinePast(std::string id) {
  if (!tree_ || !history_ || tree_->node(id) == nullptr) co_return;
  const std::optional<std::string> raw = PastShownRaw(history_);
  if (!raw) co_return;
  const std::string path = tree_->pathBytes(id);
  const std::optional<PastSelector> selector = pastSelector(path);
  if (!selector) co_return;
  TreeReply fetched =
      co_await fetch(PastRequest(*selector, *raw), historyFrames(*history_));
  if (!fetched) {
    PastMissingAnswer(*this, fetched.error(), path, true);
    co_return;
  }
  if (!tree_ || tree_->node(id) == nullptr) co_return;
  const double floor = historyDoc && historyDoc->floor
                           ? static_cast<double>(*historyDoc->floor)
                           : kPastFoldFloor;
  kit::VTree grafted = tree_->grafting(fetched->folded(floor).renamed(id));
  morph(kit::Tokens::morph, false, [&] { setTree(std::move(grafted)); });
  setMessage(std::nullopt);
}

Task<void> AppModel::explainMissingThen(std::string path) {
  const std::optional<std::string> raw = PastShownRaw(history_);
  if (!raw) co_return;
  const std::optional<PastSelector> selector = pastSelector(path);
  if (!selector || !engine) co_return;
  kit::Json args = PastRequest(*selector, *raw);
  args["rings"] = 0;
  const kit::Engine::Reply reply =
      co_await ask(engine, "tree", std::move(args));
  if (!reply) PastMissingAnswer(*this, reply.error(), path, false);
}

std::optional<std::string> AppModel::notOnDiskNow(const std::string& id) const {
  const kit::VNode* node = tree_ ? tree_->node(id) : nullptr;
  if (!pastDrawn || node == nullptr || node->rest ||
      (node->role && *node->role != kit::DiskRole::root)) {
    return std::nullopt;
  }
  const std::string path = tree_->pathBytes(id);
  if (mayLook(path) && !ExistsAt(path)) {
    return node->name + " is not on disk now";
  }
  return std::nullopt;
}

}  // namespace brevane::model
