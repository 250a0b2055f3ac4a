// From a node of the shown tree to its place on disk, and what the chart's
// context menu does with it: show it in the file manager, copy its path,
// open a terminal there. Paths are the file system's bytes, so a name
// that is not UTF-8 still reaches its own folder; only the clipboard gets
// display text.
#include "app/bundle/disk_probe.h"
#include "app/model/app_model.h"
#include "app/records/node_name.h"
#include "app/tasks/awaiters.h"

namespace brevane::model {

namespace {

// The engine's path of a folder handle; none when it cannot say.
Task<std::optional<std::string>> Revealed(std::shared_ptr<EngineLink> link,
                                          std::string handle) {
  // Built before the co_await: g++ 12 cannot keep a braced JSON
  // initialiser alive across a suspension.
  kit::Json args{{"h", handle}};
  const kit::Engine::Reply reply =
      co_await ask(std::move(link), "reveal", std::move(args));
  if (!reply || !reply->path) co_return std::nullopt;
  co_return reply->path->bytes();
}

std::string Child(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? "/" : path.substr(0, slash);
}

Task<void> RevealTask(AppModel* model, std::string id) {
  const std::optional<std::string> path = co_await model->pathOf(id);
  if (path && model->desktop) model->desktop->reveal(*path);
}

Task<void> CopyTask(AppModel* model, std::string id) {
  const std::optional<std::string> path = co_await model->pathOf(id);
  if (path && model->desktop) model->desktop->copy(kit::NodeName(*path).path());
}

Task<void> TerminalTask(AppModel* model, std::string id) {
  std::optional<std::string> path = co_await model->pathOf(id);
  if (!path || !model->desktop) co_return;
  const kit::VNode* node = model->tree() ? model->tree()->node(id) : nullptr;
  if (node != nullptr && node->kind == kit::NodeKind::file) {
    path = Folder(*path);
  }
  model->desktop->openTerminal(*path);
}

Task<void> RememberTask(AppModel* model, std::string id) {
  if (std::optional<std::string> path = co_await model->pathOf(id)) {
    model->focusPathCache[id] = *path;
  }
}

}  // namespace

Task<std::optional<std::string>> AppModel::pathOf(std::string id) {
  const kit::VNode* found = tree_ ? tree_->node(id) : nullptr;
  if (!engine || found == nullptr) co_return std::nullopt;
  const kit::VNode node = *found;
  const bool folder = node.kind == kit::NodeKind::dir;
  if (!pastDrawn || node.handle) {
    if (folder && node.handle)
      co_return co_await Revealed(engine, *node.handle);
  } else if (folder) {
    // A folder of a past scan without a handle: where the tree puts it,
    // if it is still there.
    std::string path = tree_->pathBytes(id);
    if (mayLook(path) && ExistsAt(path)) co_return path;
    co_return std::nullopt;
  }
  const kit::VNode* parent = node.parent ? tree_->node(node.parent) : nullptr;
  if (parent == nullptr || !parent->handle) co_return std::nullopt;
  std::optional<std::string> above = co_await Revealed(engine, *parent->handle);
  if (!above) co_return std::nullopt;
  if (node.kind == kit::NodeKind::file) co_return Child(*above, node.rawName);
  co_return above;
}

void AppModel::reveal(std::string id) { run(RevealTask(this, std::move(id))); }

void AppModel::copyPath(std::string id) { run(CopyTask(this, std::move(id))); }

void AppModel::openTerminal(std::string id) {
  run(TerminalTask(this, std::move(id)));
}

void AppModel::rememberFocusPath() {
  if (focusPathCache.contains(focusID_)) return;
  const kit::VNode* node = tree_ ? tree_->node(focusID_) : nullptr;
  if (node == nullptr || focusID_ == tree_->root ||
      node->kind != kit::NodeKind::dir) {
    return;
  }
  run(RememberTask(this, focusID_));
}

void AppModel::saveWindowState() {
  if (!tree_ || tree_->node(focusID_) == nullptr) return;
  std::optional<std::string> focusPath;
  if (focusID_ != tree_->root) {
    if (auto it = focusPathCache.find(focusID_); it != focusPathCache.end()) {
      focusPath = it->second;
    }
  }
  const kit::WindowState state{root_,
                               std::string(kit::Instrument::rawValue(mode_)),
                               std::move(focusPath)};
  (void)state.save(
      *surroundings_.defaults,
      kit::WindowState::scope(surroundings_.env, *surroundings_.release));
}

}  // namespace brevane::model
