// The explain sheet: the engine's facts about a folder and the totals of up
// to five places that share its blocks. A past tree's folder without a
// handle is explained through its present copy, found by the bytes of its
// path, and its sheet says so.
#include <QUuid>
#include <algorithm>

#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"
#include "cli/names.h"

namespace brevane::model {

namespace {

// Sharing places resolved per sheet: each costs two engine requests.
constexpr std::size_t kExplainPlaces = 5;
constexpr char kPresentCopyNote[] =
    "This is about the folder on the disk now, not as it was then.";

// The handle of a path in its covering index; none when it has none.
Task<kit::Engine::Reply> ExplainResolve(std::shared_ptr<EngineLink> engine,
                                        std::string path) {
  kit::Json args{{"path", cli::encodeName(path)}};
  co_return co_await ask(std::move(engine), "resolve", std::move(args));
}

// A sharing place's folder size; none when it cannot be found.
Task<std::optional<std::uint64_t>> ExplainPlaceTotal(
    std::shared_ptr<EngineLink> engine, std::string path) {
  const kit::Engine::Reply resolved = co_await ExplainResolve(engine, path);
  if (!resolved || !resolved->h) co_return std::nullopt;
  kit::Json args{{"h", *resolved->h}, {"rings", 0}};
  const kit::Engine::Reply tree =
      co_await ask(std::move(engine), "tree", std::move(args));
  if (!tree || !tree->node) co_return std::nullopt;
  co_return tree->node->naive;
}

// The node and its path are those of the moment explain was asked: the
// sheet is about what the user pointed at, whatever the model shows by
// then. presentCopy: the path's folder on disk now stands in for a past
// folder without a handle.
Task<void> ExplainTask(AppModel* model, std::shared_ptr<EngineLink> engine,
                       kit::VNode node,
                       std::optional<std::string> presentCopy) {
  std::string handle;
  if (node.handle) {
    handle = *node.handle;
  } else if (presentCopy) {
    const kit::Engine::Reply resolved =
        co_await ExplainResolve(engine, *presentCopy);
    if (!resolved) {
      model->setMessage(model->engineMessage(resolved.error()));
      co_return;
    }
    if (!resolved->h) co_return;
    handle = *resolved->h;
  } else {
    co_return;
  }
  kit::Json args{{"h", handle}};
  const kit::Engine::Reply reply =
      co_await ask(engine, "explain", std::move(args));
  if (!reply) {
    model->setMessage(model->engineMessage(reply.error()));
    co_return;
  }

  std::map<std::string, std::uint64_t> totals;
  if (reply->explain) {
    const std::vector<kit::ExplainFacts::Place>& places =
        reply->explain->sharedWith;
    const std::size_t count = std::min(places.size(), kExplainPlaces);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string path = places[i].path;
      if (std::optional<std::uint64_t> total =
              co_await ExplainPlaceTotal(engine, path)) {
        totals[path] = *total;
      }
    }
  }

  ExplainSheet sheet;
  sheet.id = QUuid::createUuid();
  sheet.title = node.name;
  sheet.path = reply->path ? reply->path->display() : node.name.str();
  sheet.verdict = reply->verdict.value_or("");
  sheet.facts = reply->explain;
  sheet.totals = std::move(totals);
  if (presentCopy) sheet.note = kPresentCopyNote;
  model->setExplainSheet(std::move(sheet));
}

}  // namespace

void AppModel::explain(std::string id) {
  const kit::VNode* node = tree_ ? tree_->node(id) : nullptr;
  if (!engine || node == nullptr) return;
  // Files, remainders and other leaves are explained through their folder.
  if (node->kind != kit::NodeKind::dir && node->parent) {
    node = tree_->node(node->parent);
    if (node == nullptr) return;
  }
  std::optional<std::string> presentCopy;
  if (!node->handle && pastDrawn) {
    if (std::optional<std::string> gone = notOnDiskNow(node->id)) {
      setMessage(std::move(gone));
      return;
    }
    presentCopy = tree_->pathBytes(node->id);
  }
  run(ExplainTask(this, engine, *node, std::move(presentCopy)));
}

}  // namespace brevane::model
