#include "model/app_model.h"

namespace brevane::model {

std::optional<kit::GrowthReport> AppModel::growthReport() const {
  return std::nullopt;
}
void AppModel::focusFixture(const std::vector<std::string>&) {}
bool AppModel::fixtureGrew(const kit::TreeNode&) { return false; }
bool AppModel::showsBigLoader() const { return false; }
bool AppModel::plotUsable() const { return true; }
std::string AppModel::freeSpaceLine() const { return {}; }
std::string AppModel::statusLine() const { return {}; }
std::optional<std::string> AppModel::badgeWindow() const {
  return std::nullopt;
}
std::optional<kit::StatusText::Tone> AppModel::menuBarBadge() const {
  return std::nullopt;
}
double AppModel::usedFraction() const { return 0; }
kit::PigWeight AppModel::pigWeight() const { return kit::PigWeight::lean; }
GrowthBase AppModel::base() const { return GrowthBase::h24; }
std::optional<std::string> AppModel::node(
    const std::vector<std::string>&) const {
  return std::nullopt;
}
void AppModel::qaLog(const std::string&) const {}

}  // namespace brevane::model
