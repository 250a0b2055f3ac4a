// Loading the disk view or a folder root: its stops, one tree reply per
// stop built into the displayed tree, folders measured from newer indexes,
// and the crumbs above the root.
//
// Every load takes a token; after each engine reply a load that a later one
// has overtaken drops what it found. What a load finds (stops, history bar,
// tree, root, message) is installed together at its end, so the tree on
// screen never carries another load's stops.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <string_view>
#include <utility>

#include "app/model/app_model.h"
#include "app/records/utf8_repair.h"
#include "app/tasks/awaiters.h"
#include "app/tasks/main_thread.h"
#include "app/tree/vtree_check.h"
#include "cli/names.h"

namespace brevane::model {

namespace {

// The growth bases probed when the engine keeps no history of a root,
// longest look-back first.
constexpr std::array<std::string_view, 8> kStopCandidates = {
    "168h", "144h", "120h", "96h", "72h", "48h", "24h", "1h"};
constexpr char kCapped[] =
    "Showing part of this folder (the response was capped).";
// Rings of a tree reply unless the caller asks for others.
constexpr int kRings = 5;

// An internet date-time to the second with a zone; none for anything else
// (fractions included).
std::optional<kit::Time> ParseWholeSeconds(std::string_view text) {
  if (text.find('.') != std::string_view::npos) return std::nullopt;
  Result<kit::Time> t = kit::ParseRFC3339(text);
  if (!t) return std::nullopt;
  return *t;
}

double UnixSeconds(kit::Time t) {
  return std::chrono::duration<double>(t.time_since_epoch()).count();
}

// A path as requests carry it: text, or {"b64": ...} for bytes that are
// not plain UTF-8.
kit::Json PathArgument(const std::string& bytes) {
  return cli::encodeName(bytes);
}

kit::Json RootArguments(const std::string& root) {
  return kit::Json{{"root", PathArgument(root)}, {"path", ""}};
}

// The "stops" request's arguments.
kit::Json SelectorOf(const std::string& root, bool disk) {
  if (disk) return kit::Json{{"disk", true}};
  return kit::Json{{"root", PathArgument(root)}};
}

// The index a handle comes from: the text before its first ":".
std::optional<std::string> IndexPart(const std::string& handle) {
  const std::size_t colon = handle.find(':');
  if (colon == std::string::npos) return std::nullopt;
  return handle.substr(0, colon);
}

// The engine could not be started or went away: its error is what the
// user needs to see.
bool EngineDown(const kit::EngineError& error) {
  return error.kind() == kit::EngineError::Kind::exited ||
         error.kind() == kit::EngineError::Kind::unsent;
}

// The root is not on disk at all (not merely unreadable).
bool Missing(const std::string& root) {
  struct stat st {};
  return ::lstat(root.c_str(), &st) != 0 &&
         (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG);
}

}  // namespace

std::string AppModel::engineMessage(const kit::EngineError& error) const {
  if (error.kind() != kit::EngineError::Kind::badResponse) {
    return error.description();
  }
  std::string text = "The engine's replies can't be read.";
  if (engine) {
    if (std::optional<std::string> said = engine->lastErrorLine()) {
      text += " It last said: " + kit::RepairUTF8(*said);
    }
  }
  return text;
}

Task<AppModel::FoundStops> AppModel::findStops(std::string root, bool disk) {
  if (!engine) co_return FoundStops{stops_, std::nullopt};
  kit::Json selector = SelectorOf(root, disk);
  std::optional<HistoryFound> history = co_await findHistory(selector);
  if (history) {
    std::vector<Stop> frames = history->frames;
    co_return FoundStops{std::move(frames), std::move(history)};
  }

  // No history kept: probe the growth bases. The first candidate to give a
  // time keeps it.
  std::vector<std::pair<std::string, std::string_view>> found;
  for (std::string_view candidate : kStopCandidates) {
    kit::Json args = {{"root", PathArgument(root)},
                      {"path", ""},
                      {"rings", 0},
                      {"base", std::string(candidate)}};
    const kit::Engine::Reply reply = co_await ask(engine, "tree", args);
    if (!reply || !reply->growthBase) continue;
    if (reply->growthBase->fallback == true) continue;
    const std::string& at = reply->growthBase->at;
    const bool seen =
        std::any_of(found.begin(), found.end(),
                    [&at](const auto& f) { return f.first == at; });
    if (!seen) found.emplace_back(at, candidate);
  }
  const kit::Time now = clock()->now();
  std::vector<std::pair<kit::Time, std::string_view>> dated;
  for (const auto& probe : found) {
    if (std::optional<kit::Time> t = ParseWholeSeconds(probe.first)) {
      dated.emplace_back(*t, probe.second);
    }
  }
  std::stable_sort(
      dated.begin(), dated.end(),
      [](const auto& a, const auto& b) { return a.first < b.first; });
  FoundStops out;
  for (const auto& stop : dated) {
    out.stops.push_back(Stop{std::string(stop.second), "", stop.first});
  }
  labelAges(out.stops, now);
  out.stops.push_back(Stop::now());
  co_return out;
}

Task<std::vector<Stop>> AppModel::stopsFor(std::string root, bool disk) {
  FoundStops found = co_await findStops(std::move(root), disk);
  if (found.history) installHistory(*found.history);
  co_return std::move(found.stops);
}

Task<void> AppModel::discoverStops(std::string root) {
  if (!engine) co_return;
  std::vector<Stop> found = co_await stopsFor(std::move(root), false);
  const double last = static_cast<double>(found.size()) - 1;
  setStops(std::move(found));
  setT(last);
}

Task<AppModel::FetchReply> AppModel::fetchTrees(
    kit::Json arguments, std::optional<std::vector<Stop>> given) {
  if (!engine) co_return std::unexpected(kit::EngineError::badResponse());
  const bool disk = arguments.contains("disk");
  const std::vector<Stop> stops = given ? std::move(*given) : stops_;
  Fetched out;
  if (stops.empty()) {
    out.tree = kit::VTree::serve({}, std::nullopt);
    co_return out;
  }
  std::vector<AskAll::Request> requests;
  for (const Stop& stop : stops) {
    kit::Json args = arguments;
    args.erase("disk");
    if (!args.contains("rings") || args["rings"].is_null()) {
      args["rings"] = kRings;
    }
    if (stop.base) args["base"] = *stop.base;
    requests.push_back({disk ? "disk" : "tree", std::move(args)});
  }
  std::vector<kit::Engine::Reply> replies =
      co_await askAll(engine, std::move(requests));
  std::vector<kit::TreeNode> trees;
  std::optional<std::string> volume;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    const Stop& stop = stops[i];
    kit::Engine::Reply& reply = replies[i];
    if (!reply) co_return std::unexpected(reply.error());
    if (disk && !stop.base) {
      out.diskNow = true;
      out.neverScanned =
          reply->neverScanned.value_or(std::vector<kit::NeverScanned>{});
      out.diskAt = reply->at ? ParseWholeSeconds(*reply->at) : std::nullopt;
    }
    if (!reply->node)
      co_return std::unexpected(kit::EngineError::badResponse());
    if (arguments.contains("root") && !stop.base && reply->node->dirs) {
      out.lastIndexDirs = static_cast<double>(*reply->node->dirs);
    }
    if (reply->truncated == true) out.capped = true;
    if (!volume && reply->volume) volume = reply->volume;
    trees.push_back(std::move(*reply->node));
  }
  out.tree = kit::VTree::serve(trees, volume);
  disposeLater(std::move(trees));
  // Replies whose folders repeat an id would show a folder inside itself
  // ("r › a › r"): they are refused whole.
  if (std::optional<std::string> broken = kit::brokenInvariant(out.tree)) {
    co_return std::unexpected(
        kit::EngineError::badResponse("tree: " + *broken));
  }
  co_return out;
}

void AppModel::applyFetched(const Fetched& fetched) {
  if (fetched.diskNow) {
    setNeverScanned(fetched.neverScanned);
    diskAt = fetched.diskAt;
  }
  if (fetched.lastIndexDirs) lastIndexDirs = fetched.lastIndexDirs;
  if (fetched.capped) setMessage(kCapped);
}

Task<AppModel::TreeReply> AppModel::fetch(
    kit::Json arguments, std::optional<std::vector<Stop>> stops) {
  FetchReply fetched =
      co_await fetchTrees(std::move(arguments), std::move(stops));
  if (!fetched) co_return std::unexpected(fetched.error());
  applyFetched(*fetched);
  co_return std::move(fetched->tree);
}

Task<kit::VTree> AppModel::measureScanned(
    kit::VTree tree, std::optional<std::vector<Stop>> stops) {
  if (!engine || tree.order.empty()) co_return std::move(tree);
  auto measurable = [&](const kit::VNode& node) {
    return node.unmeasured && node.facts->why != "excluded" && node.handle &&
           !noNewerIndex.contains(*node.handle);
  };
  // Most trees have no such folder: a pass over the nodes as they lie
  // says so without looking each id of order up.
  if (std::ranges::none_of(tree.nodes.all(), measurable)) {
    co_return std::move(tree);
  }
  // A copy only once a folder is measured: most trees have none, and a
  // copy of a large tree costs as much as building it.
  std::optional<kit::VTree> running;
  std::optional<std::map<std::string, double>> created;
  for (const auto& id : std::as_const(tree.order)) {
    const kit::VNode* node = tree.node(id);
    if (node == nullptr || !measurable(*node)) continue;
    const std::string handle = *node->handle;
    kit::Json revealArgs = {{"h", handle}};
    const kit::Engine::Reply revealed =
        co_await ask(engine, "reveal", std::move(revealArgs));
    if (!revealed || !revealed->path) {
      noNewerIndex.insert(handle);
      continue;
    }
    // The path's bytes as they are: a name that is not UTF-8 goes back to
    // the engine in its Base64 form.
    const std::string path = revealed->path->bytes();
    kit::Json resolveArgs = {{"path", PathArgument(path)}};
    const kit::Engine::Reply resolved =
        co_await ask(engine, "resolve", std::move(resolveArgs));
    if (!resolved || !resolved->h ||
        IndexPart(*resolved->h) == IndexPart(handle)) {
      noNewerIndex.insert(handle);
      continue;
    }
    kit::Json newerArgs = {{"h", *resolved->h}};
    TreeReply newer = co_await fetch(std::move(newerArgs), stops);
    if (!newer) {
      noNewerIndex.insert(handle);
      continue;
    }
    if (!created) {
      created.emplace();
      const kit::Engine::Reply status = co_await ask(engine, "status");
      if (status && status->indexes) {
        for (const kit::IndexEntry& entry : *status->indexes) {
          // Index times carry fractions of a second: read them with them.
          Result<kit::Time> t = kit::ParseRFC3339(entry.created);
          if (!t) continue;
          const double seconds = UnixSeconds(*t);
          double& latest = (*created)[entry.root.bytes()];
          latest = std::max(latest, seconds);
        }
      }
    }
    std::optional<double> at;
    if (auto it = created->find(path); it != created->end()) at = it->second;
    running = (running ? *running : tree).measuring(id, *newer, at);
  }
  if (!running) co_return std::move(tree);
  co_return std::move(*running);
}

void AppModel::show(kit::VTree tree, std::string focus) {
  setTransition(std::nullopt);
  replaceTree(std::move(tree));
  setFocusID(std::move(focus));
  setHoverID(std::nullopt);
  setCursorID(std::nullopt);
  layoutCache.reset();
  restingCache.reset();
}

void AppModel::replaceTree(kit::VTree tree) {
  std::optional<kit::VTree> replaced = std::exchange(tree_, std::nullopt);
  setTree(std::move(tree));
  disposeLater(std::move(replaced));
}

Task<void> AppModel::loadAbove() {
  const kit::VNode* top = tree_ ? tree_->node(tree_->root) : nullptr;
  if (!engine || top == nullptr || !top->handle) {
    setAbove({});
    co_return;
  }
  const std::string shownRoot = tree_->root;
  kit::Json args = {{"h", *top->handle}};
  const kit::Engine::Reply reply =
      co_await ask(engine, "ancestors", std::move(args));
  // Crumbs that arrive for a tree no longer shown belong to nobody.
  if (!tree_ || tree_->root != shownRoot) co_return;
  if (!reply) {
    setAbove({});
    co_return;
  }
  std::vector<std::pair<std::string, kit::NodeName>> chain;
  for (const kit::Ancestor& a :
       reply->ancestors.value_or(std::vector<kit::Ancestor>{})) {
    chain.emplace_back(a.h, a.name);
  }
  std::vector<kit::Breadcrumb> crumbs = kit::Breadcrumbs::from(chain);
  // The engine's chain ends with the node itself.
  if (!crumbs.empty()) crumbs.pop_back();
  setAbove(std::move(crumbs));
}

Task<bool> AppModel::loadDisk() {
  if (!engine) co_return false;
  const int token = ++loadToken_;
  FoundStops found = co_await findStops(root_, true);
  // Overtaken: true, so that the caller does not load over the later load.
  if (token != loadToken_) co_return true;
  kit::Json diskArgs = {{"disk", true}};
  FetchReply fetched = co_await fetchTrees(std::move(diskArgs), found.stops);
  if (token != loadToken_) co_return true;
  if (found.history) installHistory(*found.history);
  if (!fetched) co_return false;
  applyFetched(*fetched);
  const kit::VTree& disk = fetched->tree;
  const kit::VNode* top = disk.node(disk.root);
  const bool hasRoots =
      top != nullptr &&
      std::any_of(top->kids.begin(), top->kids.end(), [&disk](const auto& id) {
        const kit::VNode* kid = disk.node(id);
        return kid != nullptr && (kid->role == kit::DiskRole::joiner ||
                                  kid->role == kit::DiskRole::root);
      });
  if (!hasRoots) co_return false;
  const std::string focus = disk.root;
  kit::VTree measured =
      co_await measureScanned(std::move(fetched->tree), found.stops);
  if (token != loadToken_) co_return true;
  const double last = static_cast<double>(found.stops.size()) - 1;
  setStops(std::move(found.stops));
  setT(last);
  setDiskView(true);
  // The capped notice stays: it is about this very tree.
  if (!fetched->capped) setMessage(std::nullopt);
  setNoIndex(false);
  setRootMissing(false);
  setAbove({});
  show(std::move(measured), focus);
  co_return true;
}

Task<void> AppModel::load(std::string root) {
  setDiskView(false);
  if (!engine) co_return;
  const int token = ++loadToken_;
  FoundStops found = co_await findStops(root, false);
  if (token != loadToken_) co_return;
  FetchReply fetched = co_await fetchTrees(RootArguments(root), found.stops);
  if (token != loadToken_) co_return;
  // A broken engine leaves what is on screen as it is, and says so.
  if (!fetched &&
      fetched.error().kind() == kit::EngineError::Kind::badResponse) {
    qaLog("load " + root + ": " + fetched.error().description());
    setMessage(engineMessage(fetched.error()));
    co_return;
  }
  const auto installStops = [this](FoundStops& f) {
    if (f.history) installHistory(*f.history);
    const double last = static_cast<double>(f.stops.size()) - 1;
    setStops(std::move(f.stops));
    setT(last);
  };

  if (fetched) {
    const std::string focus = fetched->tree.root;
    kit::VTree measured =
        co_await measureScanned(std::move(fetched->tree), found.stops);
    if (token != loadToken_) co_return;
    installStops(found);
    applyFetched(*fetched);
    setRoot(root);
    if (!fetched->capped) setMessage(std::nullopt);
    setNoIndex(false);
    setRootMissing(false);
    show(std::move(measured), focus);
    co_await loadAbove();
    co_return;
  }

  // A folder that is there but has no index is shown as itself, not
  // scanned yet, so that Scan now scans it. Only a folder that is not on
  // disk at all falls back to the newest indexed root: there is nothing of
  // it to scan.
  const bool missing = Missing(root);
  const kit::Engine::Reply status = co_await ask(engine, "status");
  if (token != loadToken_) co_return;
  const bool sameRoot = status && status->indexes &&
                        !status->indexes->empty() &&
                        status->indexes->front().root.bytes() == root;
  if (!missing || !status || !status->indexes || status->indexes->empty() ||
      sameRoot) {
    if (!status &&
        status.error().kind() == kit::EngineError::Kind::badResponse) {
      setMessage(engineMessage(status.error()));
      co_return;
    }
    const bool otherRoot = root != root_;
    installStops(found);
    setRoot(root);
    setTree(std::nullopt);
    setAbove({});
    setNoIndex(true);
    setRootMissing(missing);
    // Without an engine there is no index to speak of: say why. Otherwise
    // the empty root says all there is; a notice about the folder shown
    // before would be about another folder.
    if (!status && EngineDown(status.error())) {
      setMessage(status.error().description());
      co_return;
    }
    setMessage(std::nullopt);
    // The last scan the header names is the shown root's.
    if (otherRoot) co_await refreshStatus();
    co_return;
  }

  // Show the newest indexed root instead, saying so.
  const kit::NodeName other = status->indexes->front().root;
  const std::string message = "There is no folder " +
                              kit::NodeName(root).display() + "; showing " +
                              other.display() + ".";
  FoundStops otherStops = co_await findStops(other.bytes(), false);
  if (token != loadToken_) co_return;
  FetchReply otherTree =
      co_await fetchTrees(RootArguments(other.bytes()), otherStops.stops);
  if (token != loadToken_) co_return;
  installStops(otherStops);
  setMessage(message);
  setRoot(other.bytes());
  if (!otherTree) co_return;
  applyFetched(*otherTree);
  show(std::move(otherTree->tree), otherTree->tree.root);
  co_await loadAbove();
}

}  // namespace brevane::model
