// Declared navigation, key, explain and refocus operations that do nothing
// yet, so the views can be wired to them while they are built.
#include "model/app_model.h"

namespace brevane::model {

void AppModel::zoom(std::string) {}
void AppModel::zoomOut() {}
void AppModel::go(kit::Breadcrumb) {}
void AppModel::zoom(std::string, bool) {}
Task<void> AppModel::refine(kit::Json, std::string, bool) { co_return; }
Task<void> AppModel::refinePast(std::string) { co_return; }
Task<void> AppModel::explainMissingThen(std::string) { co_return; }
std::optional<AppModel::PastSelector> AppModel::pastSelector(
    const std::string&) const {
  return std::nullopt;
}
std::optional<std::string> AppModel::notOnDiskNow(const std::string&) const {
  return std::nullopt;
}
bool AppModel::key(ChartKey) { return false; }
void AppModel::explain(std::string) {}
std::string AppModel::describe(const std::string&) const { return ""; }
std::optional<std::string> AppModel::noteChange(const kit::VNode&) const {
  return std::nullopt;
}
std::vector<AppModel::CrumbItem> AppModel::crumbItems() const { return {}; }
void AppModel::commit(kit::VTree, std::vector<Stop>) {}
void AppModel::refocus(std::optional<std::string>) {}

}  // namespace brevane::model
