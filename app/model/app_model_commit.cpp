// Installing a reloaded tree, and bringing the focus back to a folder by its
// path once the tree under it was replaced (a rescan, a restored window, a
// step through the history). Paths are the names' bytes, as the focus path
// was remembered.
#include <map>

#include "app/bundle/disk_probe.h"
#include "app/model/app_model.h"
#include "app/records/node_name.h"

namespace brevane::model {

namespace {

// The path without its last component: /a/b gives /a, /a gives /, a gives
// "". Trailing slashes are not components.
std::string CommitParentPath(const std::string& path) {
  std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return path.empty() ? path : "/";
  const std::size_t slash = path.rfind('/', end);
  if (slash == std::string::npos) return "";
  end = path.find_last_not_of('/', slash);
  return end == std::string::npos ? "/" : path.substr(0, end + 1);
}

}  // namespace

void AppModel::commit(kit::VTree tree, std::vector<Stop> stops) {
  setMessage(std::nullopt);
  setNoIndex(false);
  const double last = static_cast<double>(stops.size()) - 1;
  setStops(std::move(stops));
  setT(last);
  std::string focus = tree.root;
  show(std::move(tree), std::move(focus));
}

void AppModel::refocus(std::optional<std::string> path) {
  if (!path || !tree_) return;
  const kit::VTree& tree = *tree_;
  if (*path == tree.pathBytes(tree.root)) return;

  // The first folder in order wins a path.
  std::map<std::string, std::string> folders;
  for (const auto& id : tree.order) {
    const kit::VNode* node = tree.node(id);
    if (node != nullptr && node->kind == kit::NodeKind::dir) {
      folders.try_emplace(tree.pathBytes(id), id);
    }
  }
  if (auto it = folders.find(*path); it != folders.end()) {
    setFocusID(it->second);
    return;
  }

  // The nearest ancestor in the tree. A cut that does not shorten the path
  // ("/", "//", a relative name) ends the walk.
  std::string up = *path;
  while (!up.empty() && up != "/" && !folders.contains(up)) {
    std::string parent = CommitParentPath(up);
    if (parent.size() >= up.size()) break;
    up = std::move(parent);
  }
  const auto found = folders.find(up);
  setFocusID(found != folders.end() ? found->second : tree_->root);
  qaLog("refocus: " + kit::NodeName(*path).display() +
        " not in the new tree; fell back to " +
        kit::NodeName(tree_->pathBytes(focusID_)).display());

  if (pastDrawn) {
    run(explainMissingThen(*path));
  } else if (mayLook(*path) && FolderAt(*path) && engine) {
    zoom(*path, true);
  }
}

}  // namespace brevane::model
