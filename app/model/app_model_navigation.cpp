// Moving the focus over the displayed tree: into a folder, out of it, to a
// crumb or to a path the engine resolves. A new focus is refined with a
// deeper reply from the engine, grafted into the tree on screen.
//
// Refines are not cancelled: each grafts its reply when it arrives, into
// the tree held then, and moves the focus to its own target.
#include "app/chart/tokens.h"
#include "app/model/app_model.h"
#include "app/tasks/awaiters.h"
#include "cli/names.h"

namespace brevane::model {

namespace {

Task<void> NavigationZoomToPath(AppModel* model, std::string path, bool quiet) {
  // The path's bytes: a name that is not UTF-8 travels as {"b64": ...}.
  kit::Json args{{"path", cli::encodeName(path)}};
  const kit::Engine::Reply reply =
      co_await ask(model->engine, "resolve", std::move(args));
  if (!reply) {
    if (quiet) {
      model->qaLog("zoom(toPath:) quiet: " + reply.error().description());
    } else {
      model->setMessage(model->engineMessage(reply.error()));
    }
    co_return;
  }
  if (!reply->h) co_return;
  const std::string handle = *reply->h;
  kit::Json request{{"h", handle}};
  co_await model->refine(std::move(request), "h:" + handle, quiet);
}

}  // namespace

void AppModel::zoom(std::string into) {
  if (scanMove_) finishScanMove();
  const kit::VNode* node = tree_ ? tree_->node(into) : nullptr;
  // Files, synthetic rows, volumes and the focus itself stay as they are.
  if (node == nullptr || node->kind != kit::NodeKind::dir || into == focusID_) {
    return;
  }
  const std::optional<std::string> handle = node->handle;
  morph(kit::Tokens::morph, false, [&] {
    setFocusID(into);
    setHoverID(std::nullopt);
    setCursorID(into);
  });
  if (!engine) return;
  if (handle) {
    kit::Json request{{"h", *handle}};
    run(refine(std::move(request), into, false));
  } else if (pastDrawn) {
    run(refinePast(into));
  }
}

void AppModel::zoomOut() {
  if (!tree_) return;
  const std::string focus = focusID_;
  const kit::VNode* node = tree_->node(focus);
  if (node == nullptr) {
    // The focused folder was folded away by a past refine: out of it is
    // the root, the nearest thing there is to show.
    morph(kit::Tokens::morph, false, [&] {
      setFocusID(tree_->root);
      setHoverID(std::nullopt);
    });
    return;
  }
  if (node->parent) {
    const std::string parent = *node->parent;
    // The keyboard cursor rests on the folder just left.
    morph(kit::Tokens::morph, false, [&] {
      setFocusID(parent);
      setHoverID(std::nullopt);
      setCursorID(focus);
    });
    return;
  }
  if (!above_.empty()) go(above_.back());
}

void AppModel::go(kit::Breadcrumb crumb) {
  const auto focusOn = [this](const std::string& id) {
    morph(kit::Tokens::morph, false, [&] {
      setFocusID(id);
      setHoverID(std::nullopt);
    });
  };
  if (crumb.nodeID && tree_ && tree_->node(crumb.nodeID)) {
    focusOn(*crumb.nodeID);
    return;
  }
  if (!crumb.handle.empty() || !crumb.path) {
    const std::string id = "h:" + crumb.handle;
    if (tree_ && tree_->node(id)) {
      focusOn(id);
      return;
    }
    kit::Json request{{"h", crumb.handle}};
    run(refine(std::move(request), id, false));
    return;
  }
  if (engine) zoom(*crumb.path, false);
}

void AppModel::zoom(std::string toPath, bool quiet) {
  if (!engine) return;
  run(NavigationZoomToPath(this, std::move(toPath), quiet));
}

Task<void> AppModel::refine(kit::Json request, std::string focus, bool quiet) {
  if (scanMove_) finishScanMove();
  TreeReply fetched = co_await fetch(std::move(request), std::nullopt);
  if (!fetched) {
    if (quiet) {
      qaLog("refine quiet: " + fetched.error().description());
    } else {
      setMessage(engineMessage(fetched.error()));
    }
    co_return;
  }
  // Grafted into the tree on screen now, whatever it was when asked.
  kit::VTree grafted =
      tree_ ? tree_->grafting(std::move(*fetched)) : std::move(*fetched);
  kit::VTree measured =
      co_await measureScanned(std::move(grafted), std::nullopt);
  const bool sameRoot = tree_ && tree_->root == measured.root;
  morph(kit::Tokens::morph, false, [&] {
    std::string shown = measured.node(focus) ? focus : measured.root;
    replaceTree(std::move(measured));
    setFocusID(std::move(shown));
  });
  if (!sameRoot) co_await loadAbove();
}

}  // namespace brevane::model
